// libFuzzer target: the sign-in answer read typed from text, the page's `loginData` read from a
// parsed value, and the lossy UTF-8 decoding of answer bodies. No input may crash either; where the
// typed reading and the untyped envelope both succeed on an object they must agree on the code and
// the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/utf8.h"
#include "json/json_reader.h"
#include "platform/account_records.h"
#include "platform/envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantrel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto typed = platform::parse_api_response_text(text);
  auto value = parse_json(text);
  if (typed.ok() && value.ok() && value->is_object()) {  // the array form has no envelope
    if (platform::envelope_code(*value) != typed->status_code) std::abort();
    if (platform::envelope_message(*value) != typed->message) std::abort();
  }
  if (value.ok()) {
    Json args = Json::object();
    args["loginData"] = std::move(*value);
    (void)platform::read_login_argument("login", "loginData", args);
  }
  // The lossy decoding that UTF-8 bodies go through gives well-formed text: decoding it again
  // changes nothing.
  std::string decoded = to_valid_utf8(text);
  if (to_valid_utf8(decoded) != decoded) std::abort();
  return 0;
}
