/*
 * Tests the parsing of messages sent by the embedded page. parse_bridge_message checks the token
 * against the expected one first, then reads the "kind" field (invoke, listen, unlisten, store or
 * page) and returns either one request variant or an error text. The file also covers the origin
 * check is_app_origin, the JSON reply texts, make_bridge_token, and the scripts that put the token
 * into the page and dispatch events to it with payloads escaped as string literals.
 */
#include <gtest/gtest.h>

#include "json/json_writer.h"
#include "shell/bridge_message.h"
#include "shell/bridge_script.h"

using namespace vantrel;
using namespace vantrel::shell;

namespace {

// Passed to the parser as the expected token. with_token writes the same text into each body it
// builds.
constexpr std::string_view kToken = "0123456789abcdef";

// Drops the body's opening brace and puts the token field first, so {"kind":...} becomes
// {"token":"...","kind":...}. The body must therefore start with '{'.
std::string with_token(std::string body) {
  return R"({"token":"0123456789abcdef",)" + body.substr(1);
}

// The args come back in their original key order and with 1.0 still written as 1.0, so the parser
// keeps the arguments as a JSON value rather than rebuilding them.
TEST(BridgeMessage, InvokeKeepsArgumentsAndTheirOrder) {
  auto r = parse_bridge_message(
      with_token(
          R"({"kind":"invoke","cmd":"toggle_printer","args":{"printerName":"P","enabled":true,"a":1.0}})"),
      kToken);
  ASSERT_TRUE(r.ok()) << r.error();
  auto& call = std::get<InvokeRequest>(*r);
  EXPECT_EQ(call.cmd, "toggle_printer");
  EXPECT_EQ(write_compact(call.args), R"({"printerName":"P","enabled":true,"a":1.0})");

  // A null "args" and an empty object both give an object.
  for (const char* args : {R"("args":null)", R"("args":{})"}) {
    auto empty = parse_bridge_message(
        with_token(std::string(R"({"kind":"invoke","cmd":"get_printers",)") + args + "}"), kToken);
    ASSERT_TRUE(empty.ok()) << args;
    EXPECT_TRUE(std::get<InvokeRequest>(*empty).args.is_object());
  }
  // The command name travels unchanged; matching it is the dispatcher's job.
  auto odd =
      parse_bridge_message(with_token(R"({"kind":"invoke","cmd":" Get_Printers "})"), kToken);
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(std::get<InvokeRequest>(*odd).cmd, " Get_Printers ");
}

// A missing token, an empty one, one differing only in letter case, one a character longer, or a
// number are all refused with the same text, so the match is exact.
TEST(BridgeMessage, RefusesMessagesWithoutTheToken) {
  const std::string bodies[] = {
      R"({"kind":"invoke","cmd":"get_printers"})",
      R"({"token":"","kind":"invoke","cmd":"get_printers"})",
      R"({"token":"0123456789abcdeF","kind":"invoke","cmd":"get_printers"})",
      R"({"token":"0123456789abcdef0","kind":"invoke","cmd":"get_printers"})",
      R"({"token":12,"kind":"invoke","cmd":"get_printers"})",
  };
  for (const std::string& body : bodies) {
    auto r = parse_bridge_message(body, kToken);
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_EQ(r.error(), "拒绝调用: 调用不是来自应用自己的页面");
  }
}

// Each body gives an error result rather than an exception: not JSON, not an object, args that are
// not an object, a missing or non-string cmd, an empty event, an unknown kind, a store key that is
// not allowed, a non-string value, an unknown op, or a lone surrogate escape.
TEST(BridgeMessage, MalformedMessagesFailWithoutThrowing) {
  const std::string bodies[] = {
      "",
      "not json",
      "[1,2]",
      R"({"token":"0123456789abcdef","kind":"invoke","cmd":"x","args":"text"})",
      R"({"token":"0123456789abcdef","kind":"invoke","cmd":"x","args":[1]})",
      R"({"token":"0123456789abcdef","kind":"invoke"})",
      R"({"token":"0123456789abcdef","kind":"invoke","cmd":7})",
      R"({"token":"0123456789abcdef","kind":"listen","event":""})",
      R"({"token":"0123456789abcdef","kind":"fly"})",
      R"({"token":"0123456789abcdef","kind":"store","op":"get","key":"userId"})",
      R"({"token":"0123456789abcdef","kind":"store","op":"set","key":"token","value":5})",
      R"({"token":"0123456789abcdef","kind":"store","op":"wipe","key":"token"})",
      "{\"token\":\"0123456789abcdef\",\"kind\":\"invoke\",\"cmd\":\"\\ud800\"}",
  };
  for (const std::string& body : bodies)
    EXPECT_FALSE(parse_bridge_message(body, kToken).ok()) << body;
}

// listen sets add to true and unlisten sets it to false. For store, "loginPassword" may be set,
// while reading "userId" is refused with the key named in the error.
TEST(BridgeMessage, ListenAndStoreRequests) {
  auto listen =
      parse_bridge_message(with_token(R"({"kind":"listen","event":"new-order"})"), kToken);
  ASSERT_TRUE(listen.ok());
  EXPECT_EQ(std::get<ListenRequest>(*listen).event, "new-order");
  EXPECT_TRUE(std::get<ListenRequest>(*listen).add);
  auto unlisten =
      parse_bridge_message(with_token(R"({"kind":"unlisten","event":"new-order"})"), kToken);
  ASSERT_TRUE(unlisten.ok());
  EXPECT_FALSE(std::get<ListenRequest>(*unlisten).add);

  auto set = parse_bridge_message(
      with_token(R"({"kind":"store","op":"set","key":"loginPassword","value":"p"})"), kToken);
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(std::get<StoreRequest>(*set).op, StoreRequest::Op::Set);
  EXPECT_EQ(std::get<StoreRequest>(*set).value, "p");
  auto refused =
      parse_bridge_message(with_token(R"({"kind":"store","op":"get","key":"userId"})"), kToken);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "不允许的存储键: userId");
}

// The scheme must be exactly lower-case "vantrel" and the host exactly "app", followed by nothing,
// '/', or a path with query and fragment. Look-alike hosts, other schemes, the text embedded in a
// file URL, and an upper-case scheme are all refused.
TEST(BridgeMessage, OwnOriginOnly) {
  for (const char* uri :
       {"vantrel://app", "vantrel://app/", "vantrel://app/index.html", "vantrel://app/x?y#z"}) {
    EXPECT_TRUE(is_app_origin(uri)) << uri;
  }
  for (const char* uri :
       {"", "vantrel://apps/", "vantrel://app.evil/", "vantrel://appx", "https://app/",
        "about:blank", "file:///vantrel://app/", "VANTREL://app/"}) {
    EXPECT_FALSE(is_app_origin(uri)) << uri;
  }
}

TEST(BridgeMessage, RepliesAndTokens) {
  // The value JSON is inserted as given, keys unsorted. error_reply_text writes the message as a
  // JSON string with its quotes escaped.
  EXPECT_EQ(reply_text(true, R"({"b":1,"a":2})"), R"({"ok":true,"value":{"b":1,"a":2}})");
  EXPECT_EQ(error_reply_text("失败 \"x\""), R"({"ok":false,"value":"失败 \"x\""})");
  const std::string a = make_bridge_token(), b = make_bridge_token();
  // Each token is 64 characters long, and two calls give different tokens.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
}

TEST(BridgeScript, DispatchCallCarriesTextLiterals) {
  const std::string script =
      event_dispatch_script("new-order", "{\"t\":\"a'b\\\"\xE2\x80\xA8</script>\"}");
  EXPECT_EQ(script,
            "window.__VANTREL__ && window.__VANTREL__.__dispatch(\"new-order\", "
            "\"{\\\"t\\\":\\\"a'b\\\\\\\"\\u2028</script>\\\"}\"); true;");
  const std::string bridge = bridge_script(kToken);
  EXPECT_NE(bridge.find("const token = \"0123456789abcdef\";"), std::string::npos);
  EXPECT_EQ(bridge.find("@TOKEN@"), std::string::npos);
  EXPECT_EQ(bridge.find("@HANDLER@"), std::string::npos);
}

// Both separators are escaped wherever they stand, and a payload made of nothing else (a hostile
// message of 16 MiB) is handled whole: every separator escaped once, nothing else changed.
TEST(BridgeScript, LineSeparatorsEscapedInOnePass) {
  const std::string prefix = "window.__VANTREL__ && window.__VANTREL__.__dispatch(\"e\", \"";
  const std::string suffix = "\"); true;";
  EXPECT_EQ(event_dispatch_script("e",
                                  "a\xE2\x80\xA8\xE2\x80\xA9"
                                  "b\xE2\x80\xA8"),
            prefix + "a\\u2028\\u2029b\\u2028" + suffix);
  // Neighbours of the separators (same lead bytes, other code points) stay as they are.
  EXPECT_EQ(event_dispatch_script("e", "\xE2\x80\xA7\xE2\x80\xAA"),
            prefix + "\xE2\x80\xA7\xE2\x80\xAA" + suffix);

  std::string flood;
  // (16 << 20) / 3 = 16777216 / 3 = 5592405 separators of 3 bytes each. Each becomes a 6-character
  // escape, so the body grows to 33554430 characters.
  const std::size_t count = (16u << 20) / 3;
  flood.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) flood += i % 2 ? "\xE2\x80\xA9" : "\xE2\x80\xA8";
  const std::string script = event_dispatch_script("e", flood);
  ASSERT_EQ(script.size(), prefix.size() + count * 6 + suffix.size());
  EXPECT_EQ(script.compare(0, prefix.size(), prefix), 0);
  EXPECT_EQ(script.compare(script.size() - suffix.size(), suffix.size(), suffix), 0);
  bool all = true;
  for (std::size_t i = 0; i < count && all; ++i) {
    all = script.compare(prefix.size() + i * 6, 6, i % 2 ? "\\u2029" : "\\u2028") == 0;
  }
  EXPECT_TRUE(all);
}

// "page" accepts only the ops "recovered" and "ready". An unknown or missing op fails, and even a
// valid page message without the token is refused.
TEST(BridgeMessage, PageLifecycleMessages) {
  auto recovered = parse_bridge_message(with_token(R"({"kind":"page","op":"recovered"})"), kToken);
  ASSERT_TRUE(recovered.ok()) << recovered.error();
  EXPECT_EQ(std::get<PageRequest>(*recovered).op, PageRequest::Op::Recovered);
  auto ready = parse_bridge_message(with_token(R"({"kind":"page","op":"ready"})"), kToken);
  ASSERT_TRUE(ready.ok()) << ready.error();
  EXPECT_EQ(std::get<PageRequest>(*ready).op, PageRequest::Op::Ready);
  for (const char* body : {R"({"kind":"page","op":"reload"})", R"({"kind":"page"})"}) {
    EXPECT_FALSE(parse_bridge_message(with_token(body), kToken).ok()) << body;
  }
  EXPECT_FALSE(parse_bridge_message(R"({"kind":"page","op":"ready"})", kToken).ok());
}

}  // namespace
