/*
 * Pins down the behaviour of extract_order_id with a named table, and checks is_order_id_char and
 * collect_order_id_token directly. The table shows the rules the extractor keeps. A marker needs
 * an ASCII colon and exact case. Only the first occurrence of a marker is tried. A candidate that
 * is too short falls through to the next marker. The id runs from the lead-in of spaces, tabs,
 * quotes and colons up to the first character that is not an id character.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/order_id.h"

namespace vantrel::platform {
namespace {

// name becomes the suffix of the test name. An empty id means no order id should be found.
struct ExtractCase {
  const char* name;
  std::string text;
  std::optional<std::string> id;
};

class ExtractOrderId : public ::testing::TestWithParam<ExtractCase> {};

// Streams the input text, so a failure shows which text was read wrongly.
TEST_P(ExtractOrderId, FindsTheIdAfterTheFirstMarkerThatGivesOne) {
  EXPECT_EQ(extract_order_id(GetParam().text), GetParam().id) << GetParam().text;
}

// The length rule counts bytes, not characters: "abc" (3 bytes) is refused and "abcd" is accepted,
// while one ideograph (3 bytes) is refused and two (6 bytes) are accepted. An emoji ends the id,
// leaving "AB" too short, and a 0xff byte ends it after "ABCD".
INSTANTIATE_TEST_SUITE_P(
    Table, ExtractOrderId,
    ::testing::Values(
        ExtractCase{"json_string", R"({"order_id": "A-1_b"})", "A-1_b"},
        ExtractCase{"json_number", R"({"order_id": 12345})", "12345"},
        ExtractCase{"compact_nested_json", R"({"data":{"order_id":"ORD20240601"}})", "ORD20240601"},
        ExtractCase{"chinese_marker", "订单ID:12345", "12345"},
        ExtractCase{"full_width_colon_is_no_marker", "订单ID：12345", std::nullopt},
        ExtractCase{"order_marker", "New Order: 123456 placed", "123456"},
        ExtractCase{"number_sign_ends_the_id", "Order: #123456", std::nullopt},
        ExtractCase{"three_bytes_too_few", "order_id: abc", std::nullopt},
        ExtractCase{"four_bytes_enough", "order_id: abcd", "abcd"},
        ExtractCase{"only_first_occurrence", "order:ab and later order:12345", std::nullopt},
        ExtractCase{"short_candidate_falls_through", R"("order_id": 12 ... order: 54321)", "54321"},
        ExtractCase{"marker_inside_a_word", "new_order: 12345", "12345"},
        ExtractCase{"two_cjk_ideographs", "订单ID:中文", "中文"},
        ExtractCase{"one_cjk_ideograph_too_short", "订单ID:中", std::nullopt},
        ExtractCase{"tab_and_quotes", "order_id:\t'ABCD'", "ABCD"},
        ExtractCase{"marker_at_the_end", "Order: 98765 order_id:", "98765"},
        ExtractCase{"empty_text", "", std::nullopt},
        ExtractCase{"no_marker", "hello world 12345", std::nullopt},
        ExtractCase{"case_matters", "ORDER: 12345", std::nullopt},
        ExtractCase{"ideographic_space_lead_in", "Order:\u3000\u00a0ABCD", "ABCD"},
        ExtractCase{"dot_ends_the_id", "Order: 1234.56", "1234"},
        ExtractCase{"accented_and_full_width", "Order: Café\uff21\uff10", "Café\uff21\uff10"},
        ExtractCase{"roman_and_circled_numbers", "Order: \u216b\u2460xy", "\u216b\u2460xy"},
        ExtractCase{"emoji_ends_the_id", "Order: AB😀CD", std::nullopt},
        ExtractCase{"malformed_utf8_ends_the_id",
                    std::string("Order: ABCD\xff"
                                "EF"),
                    "ABCD"},
        ExtractCase{"colons_are_lead_in", "order_id::\"XYZ1\"", "XYZ1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Letters and digits outside ASCII count as id characters, including CJK, accented, full-width,
// Roman-numeral, circled and Arabic-Indic ones and a supplementary ideograph. Punctuation, every
// kind of space, an emoji and 0x110000, which lies above the Unicode range, do not.
TEST(IsOrderIdChar, LettersDigitsHyphenAndLowLine) {
  for (char32_t c : {U'a', U'Z', U'0', U'9', U'-', U'_', U'\u4e2d', U'\u00e9', U'\uff21', U'\uff10',
                     U'\u216b', U'\u2460', U'\u0663', U'\U00020000'})
    EXPECT_TRUE(is_order_id_char(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : {U'#', U'.', U' ', U'"', U'/', U':', U'\uff1a', U'\u3000', U'\U0001F600',
                     U'\u00a0', static_cast<char32_t>(0x110000)})
    EXPECT_FALSE(is_order_id_char(c)) << std::hex << static_cast<unsigned>(c);
}

// The lead-in is skipped first. A '#' right after it ends the token at once, so the result is
// empty rather than "12".
TEST(CollectOrderIdToken, EmptyWhenNothingFollowsTheLeadIn) {
  EXPECT_EQ(collect_order_id_token(""), "");
  EXPECT_EQ(collect_order_id_token(" \t\"'"), "");
  EXPECT_EQ(collect_order_id_token(" #12"), "");
  EXPECT_EQ(collect_order_id_token(" ab"), "ab");
}

}  // namespace
}  // namespace vantrel::platform
