// The receipt builder: the all-empty order byte for byte, golden receipts of a rich order, and
// the layout rules one by one.
#include "printing/receipt_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "golden_bytes.h"
#include "printing/printer_text.h"

namespace vantrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A day after every create_time used below, so the order time reads as past.
LocalDateTime fixed_now() {
  return LocalDateTime{2025, 3, 5, 9, 0, 0, 0};
}

// Defaults give the 58 mm receipt at font size 0. A failed format records a test failure and
// returns empty bytes, so the caller keeps running.
Bytes receipt(const OrderData& o, std::int32_t width = 58, ReceiptFontSize font = 0,
              const LocalClock& clock = fixed_now) {
  auto r = format_receipt(o, width, font, clock);
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r : Bytes{};
}

// Builds expected receipts by chaining; every method appends to b and returns the same Writer.
struct Writer {
  Bytes b;
  Writer& raw(std::initializer_list<std::uint8_t> bytes) {
    b.insert(b.end(), bytes);
    return *this;
  }
  Writer& s(std::string_view t) {
    b.insert(b.end(), t.begin(), t.end());
    return *this;
  }
  Writer& sp(std::size_t n) { return rep(' ', n); }
  Writer& rep(char c, std::size_t n) {
    b.insert(b.end(), n, static_cast<std::uint8_t>(c));
    return *this;
  }
  Writer& lf(std::size_t n = 1) { return rep('\n', n); }
  Writer& bold_on() { return raw({0x1B, 0x45, 0x01}); }
  Writer& bold_off() { return raw({0x1B, 0x45, 0x00}); }
};

bool contains(const Bytes& hay, const Bytes& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}
Bytes bytes(std::string_view t) {
  return Bytes(t.begin(), t.end());
}
std::string sp(std::size_t n) {
  return std::string(n, ' ');
}

TEST(ReceiptBuilderTest, AllEmptyOrderAt58mm) {
  Writer w;
  // 1
  w.raw({0x1B, 0x40, 0x1B, 0x74, 0x01, 0x1C, 0x26, 0x1C, 0x43, 0x01, 0x1C, 0x53, 0x00,
         0x00, 0x1B, 0x61, 0x00, 0x1D, 0x7C, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x33, 0x30})
      .rep('=', 32)
      .lf();
  // Centred lines are padded on the left only, by (32 - width) / 2. The empty restaurant name gets
  // 16 spaces and PICKUP (6) gets 13.
  w.bold_on().sp(16).lf().bold_off().lf();                       // 2
  w.bold_on().sp(13).s("PICKUP").lf().bold_off().lf();           // 3
  w.rep('=', 32).lf(2);                                          // 4
  // Nine columns centre with 11 spaces, since (32 - 9) / 2 rounds down.
  w.bold_on().sp(11).s("Order #: ").lf().bold_off().lf();        // 5
  w.sp(11).s("Serial: #").lf(3);                                 // 6
  // Label and value sit at opposite edges even when the value is empty. "Order Date:" is 11
  // columns, so 21 spaces fill the line to 32.
  w.s("Order Date:").sp(21).lf().s("Pickup Time:").sp(20).lf();  // 7
  // Payment: 8 + 12 + "Pay at store" 12 = 32 columns.
  w.s("Payment:").sp(12).s("Pay at store").lf().s("Customer:").sp(23).lf();
  w.s("Phone:").sp(26).lf().lf();
  w.rep('-', 32).lf().bold_on().sp(10).s("ORDER ITEMS").lf().bold_off().lf();  // 8
  w.rep('-', 32).lf();
  w.s("Item Name").sp(10).sp(1).s("Qty").sp(2).s("Total").lf().rep('-', 32).lf();  // 9
  w.rep('-', 32).lf().bold_on().sp(8).s("PAYMENT SUMMARY").lf().bold_off().lf();   // 10
  w.rep('-', 32).lf();
  w.s("Subtotal").sp(19).s("$0.00").lf();                                           // 11
  // The bold TOTAL row is 5 + 22 + 5 = 32 columns.
  w.lf().rep('=', 32).lf().bold_on().s("TOTAL").sp(22).s("$0.00").lf().bold_off();  // 12
  w.rep('=', 32).lf();
  w.lf().sp(3).s("Thank you for your order!").lf().lf();     // 13
  // The empty create_time leaves "Order Time: " (12 columns, centred with 10 spaces) followed by
  // five line feeds and the closing command bytes.
  w.sp(10).s("Order Time: ").lf(5).raw({0x1D, 0x56, 0x00});  // 14

  bool clock_read = false;
  // Sets the flag if format_receipt asks this clock for the time.
  const LocalClock clock = [&] {
    clock_read = true;
    return fixed_now();
  };
  EXPECT_EQ(testing::escape_golden(receipt(OrderData{}, 58, 0, clock)),
            testing::escape_golden(w.b));
  EXPECT_FALSE(clock_read);  // an unreadable create_time never consults the clock
}

// Mixes CJK and Latin names, a name that must wrap, a 26-column CJK name, a huge amount with an
// unparseable price, a multi-line note and string money values, so the golden files cover many
// layout paths at once.
OrderData rich_order() {
  OrderData o;
  o.order_id = "K7Q9R2T5";
  o.paystyle = 1;
  o.delivery_style = 1;
  o.delivery_type = 2;
  o.recipient_name = "张三";
  o.recipient_address = "123 Main St, Springfield";
  o.recipient_phone = "555-0100";
  o.recipient_distance = "1.2";
  o.rd_name = "Golden Dragon straße";
  DishItem kung_pao;
  kung_pao.dishes_name = "宫保鸡丁 Kung Pao Chicken (Large, Spicy)";
  kung_pao.amount = 2;
  kung_pao.price = "25.9";
  DishItem rice;
  rice.dishes_name = "扬州炒饭 Yangzhou Fried Rice";
  rice.amount = 1;
  rice.price = "12.5";
  rice.dishes_describe = "加蛋 extra egg";
  rice.remark = "不要葱";
  DishItem pot;
  pot.dishes_name = "香辣蟹黄豆腐煲配米饭和例汤";
  pot.amount = 12;
  pot.price = "108";
  DishItem tea;
  tea.dishes_name = "Tea";
  tea.amount = 10000;
  tea.price = "abc";
  o.dishes_array = {kung_pao, rice, pot, tea};
  o.sub_total = "146.30";
  o.discount_total = "5";
  o.exemption = "1.5";
  o.tax_rate = "0.08";
  o.tax_fee = "11.70";
  o.delivery_fee = "3.99";
  o.retail_delivery_fee = "0.27";
  o.convenience_rate = "0.035";
  o.convenience_fee = "5.12";
  o.tip_fee = "8";
  o.total = "168.88";
  o.order_notes = "请多放餐具\nextra napkins";
  o.create_time = "2025-03-04 18:05:09";
  o.delivery_time = "2025-03-04 18:45:00";
  return o;
}

// Golden files hold font size 0; the other sizes differ only in the n of GS ! n (byte 22).
TEST(ReceiptBuilderTest, RichOrderGolden) {
  // With the variable set, the golden files are first rewritten from current output, so the
  // comparison then passes by construction. Check the new bytes before keeping them.
  const bool update = std::getenv("VANTREL_UPDATE_GOLDEN") != nullptr;
  for (std::int32_t width : {58, 80}) {
    const std::string name = "rich_order_" + std::to_string(width) + "mm.txt";
    if (update) testing::store_golden(name, receipt(rich_order(), width, 0));
    auto golden = testing::load_golden(name);
    ASSERT_TRUE(golden.has_value()) << name;
    for (ReceiptFontSize font : {0, 1, 2}) {
      Bytes expected = *golden;
      ASSERT_GT(expected.size(), 22u);
      // Font sizes 0, 1 and 2 map to n = 0x00, 0x01 and 0x10; only byte 22 is patched.
      expected[22] = font == 0 ? 0x00 : font == 1 ? 0x01 : 0x10;
      EXPECT_EQ(testing::escape_golden(receipt(rich_order(), width, font)),
                testing::escape_golden(expected))
          << name << " font " << font;
    }
  }
}

TEST(ReceiptBuilderTest, ColumnsAndCharacterSize) {
  const Bytes set_up = {0x1B, 0x40, 0x1B, 0x74, 0x01, 0x1C, 0x26, 0x1C, 0x43, 0x01,
                        0x1C, 0x53, 0x00, 0x00, 0x1B, 0x61, 0x00, 0x1D, 0x7C, 0x00};
  for (auto [width, columns] : std::vector<std::pair<int, std::size_t>>{
           {80, 48}, {58, 32}, {76, 32}, {0, 32}, {-1, 32}, {100, 32}}) {
    EXPECT_EQ(line_columns(width), columns) << width;
    const Bytes r = receipt(OrderData{}, width);
    ASSERT_TRUE(std::equal(set_up.begin(), set_up.end(), r.begin())) << width;
    // The first rule starts at byte 26, right after the 20 set-up bytes and the six bytes checked
    // below.
    Bytes rule(r.begin() + 26, r.begin() + 26 + static_cast<long>(columns) + 1);
    EXPECT_EQ(rule, bytes(std::string(columns, '=') + "\n")) << width;
    const Bytes tail = {'\n', '\n', '\n', '\n', 0x1D, 0x56, 0x00};
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), r.rbegin())) << width;
  }
  for (auto [font, n] : std::vector<std::pair<int, std::uint8_t>>{
           {0, 0x00}, {1, 0x01}, {2, 0x10}, {3, 0x00}, {-1, 0x00}, {7, 0x00}}) {
    const Bytes r = receipt(OrderData{}, 80, font);
    EXPECT_EQ(Bytes(r.begin() + 20, r.begin() + 26), (Bytes{0x1D, 0x21, n, 0x1B, 0x33, 0x30}));
    EXPECT_EQ(r.size(), receipt(OrderData{}, 80, 0).size());
  }
}

TEST(ReceiptBuilderTest, PickupAndDeliveryLines) {
  OrderData o;
  o.recipient_address = "1 Road";
  o.recipient_distance = "1.2";
  // Every delivery_style other than 1 prints as pickup, with no distance or address line.
  for (int style : {0, 2, -1}) {
    o.delivery_style = style;
    const Bytes r = receipt(o);
    EXPECT_TRUE(contains(r, bytes(sp(13) + "PICKUP\n"))) << style;
    EXPECT_TRUE(contains(r, bytes("Pickup Time:"))) << style;
    EXPECT_FALSE(contains(r, bytes("Distance:"))) << style;
    EXPECT_FALSE(contains(r, bytes("Address:"))) << style;
  }
  o.delivery_style = 1;
  Bytes r = receipt(o);
  EXPECT_TRUE(contains(r, bytes(sp(12) + "DELIVERY\n")));
  EXPECT_TRUE(contains(r, bytes("Delivery Time:" + sp(18) + "\n")));
  // The distance string is printed as given with " miles" appended, and is not reformatted.
  EXPECT_TRUE(contains(r, bytes("Distance:" + sp(14) + "1.2 miles\n")));
  EXPECT_TRUE(contains(r, bytes("Address:" + sp(18) + "1 Road\n")));
  EXPECT_FALSE(contains(r, bytes("Pickup Time:")));
  // Strings that read as zero are still printed.
  for (const char* shown : {"0", "0.0", "00.00"}) {
    o.recipient_distance = shown;
    EXPECT_TRUE(contains(receipt(o), bytes(std::string(shown) + " miles\n"))) << shown;
  }
  o.recipient_distance = "0.00";
  o.recipient_address = "";
  r = receipt(o);
  EXPECT_FALSE(contains(r, bytes("Distance:")));
  EXPECT_FALSE(contains(r, bytes("Address:")));
}

TEST(ReceiptBuilderTest, SerialAndPayment) {
  struct Case {
    std::int32_t serial;
    std::string id;
    std::string expected;
  };
  // A positive serial_num is zero-padded to three digits. Otherwise the last six bytes of order_id
  // are used, dropping any leading character they cut. For example, 9 bytes of two emoji plus z
  // keep the last emoji and z.
  const std::vector<Case> cases = {
      {7, "K7Q9R2T5", "#007"},
      {42, "", "#042"},
      {1234, "X", "#1234"},
      {0, "K7Q9R2T5", "#Q9R2T5"},
      {0, "ABC12", "#ABC12"},
      {-5, "K7Q9R2T5", "#Q9R2T5"},
      {0, "", "#"},
      {0, "ABC123", "#ABC123"},
      // The last six bytes split 订 (3 bytes): only whole characters are kept.
      {0, "AB订单12", "#单12"},
      {0, "订单号", "#单号"},
      {0, "\U0001F600\U0001F600z", "#\U0001F600z"},
  };
  for (const auto& c : cases) {
    OrderData o;
    o.serial_num = c.serial;
    o.order_id = c.id;
    EXPECT_EQ(serial_text(o), c.expected) << c.serial << " " << c.id;
  }
  OrderData o;
  o.serial_num = 7;
  // "Serial: #007" is 12 columns, centred with 10 spaces and followed by two blank lines.
  EXPECT_TRUE(contains(receipt(o), bytes(sp(10) + "Serial: #007\n\n\n")));
  for (auto [style, text] : std::vector<std::pair<int, std::string>>{
           {0, "Pay at store"}, {1, "Online payment"}, {2, "Other"}, {-3, "Other"}}) {
    o.paystyle = style;
    // Any paystyle other than 0 or 1 prints "Other". The value is right-aligned so the row is 32
    // columns.
    EXPECT_TRUE(contains(receipt(o), bytes("Payment:" + sp(24 - text.size()) + text + "\n")));
  }
}

TEST(ReceiptBuilderTest, RestaurantTitle) {
  OrderData o;
  o.rd_name = "Café straße";
  // Upper-cased with the full mapping: CAFÉ STRASSE is 13 columns (É counts 2).
  EXPECT_TRUE(contains(receipt(o), bytes("\x1B\x45\x01" + sp(9) +
                                         std::string("CAF\xC3\x89 STRASSE\n\x1B\x45\x00\n", 17))));
  // A title exactly 32 columns wide gets no padding, and no line feed is written between it and
  // bold-off.
  o.rd_name = std::string(32, 'w');
  Bytes r = receipt(o);
  EXPECT_TRUE(contains(r, bytes("\n\x1B\x45\x01" + std::string(32, 'W') +
                                std::string("\x1B\x45\x00\n\x1B\x45\x01", 7))));
  o.rd_name = "川味小馆";
  // Four CJK characters are 8 columns, so (32 - 8) / 2 gives 12 spaces before the encoded title.
  EXPECT_TRUE(contains(
      receipt(o), Bytes{0x1B, 0x45, 0x01, ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',
                        ' ',  ' ',  ' ',  0xB4, 0xA8, 0xCE, 0xB6, 0xD0, 0xA1, 0xB9, 0xDD, '\n'}));
}

// Returns just the dish rows: the bytes between the dash rule that follows the "Total" column
// header and the next dash rule.
Bytes dish_rows(const DishItem& d, std::int32_t width) {
  OrderData o;
  o.dishes_array = {d};
  const Bytes r = receipt(o, width);
  const std::size_t w = line_columns(width);
  const Bytes before = bytes(std::string(w, '-') + "\n");
  const Bytes after = bytes(std::string(w, '-') + "\n");
  const Bytes total = bytes("Total\n");
  auto header = std::search(r.begin(), r.end(), total.begin(), total.end());
  auto start = header + static_cast<long>(total.size() + before.size());
  auto end = std::search(start, r.end(), after.begin(), after.end());
  return Bytes(start, end);
}

TEST(ReceiptBuilderTest, DishRows) {
  DishItem d;
  d.dishes_name = "Fried Rice";
  d.amount = 2;
  d.price = "12.5";
  // The name column is 24 columns at 58 mm and 36 at 80 mm, and prices always show two decimals.
  EXPECT_EQ(dish_rows(d, 58), bytes("Fried Rice" + sp(14) + " 2  12.50\n\n"));
  EXPECT_EQ(dish_rows(d, 80), bytes("Fried Rice" + sp(26) + " 2   12.50\n\n"));

  d.dishes_name = "Kung Pao Chicken (Large, Spicy)";
  d.amount = 1;
  d.price = "9";
  // At 58 mm the name wraps at 24 columns. The quantity and price sit on the first line, and
  // continuation lines are indented two spaces.
  EXPECT_EQ(dish_rows(d, 58), bytes("Kung Pao Chicken ( Large 1  9.00\n  , Spicy )\n\n"));
  EXPECT_EQ(dish_rows(d, 80), bytes("Kung Pao Chicken (Large, Spicy)" + sp(5) + " 1    9.00\n\n"));

  d.dishes_name = "香辣蟹黄豆腐煲配米饭和例汤";  // 26 columns, one token
  Bytes expected = encode_printer_text(d.dishes_name);
  for (char c : std::string(" 1  9.00\n\n")) expected.push_back(static_cast<std::uint8_t>(c));
  // An unbreakable name wider than the column is printed whole, pushing the quantity past the
  // column instead of being cut.
  EXPECT_EQ(dish_rows(d, 58), expected);

  d.dishes_name = "";
  d.amount = 10000;
  d.price = "abc";
  EXPECT_EQ(dish_rows(d, 58), bytes(sp(24) + "100000.00\n\n"));
  d.amount = -3;
  d.price = "-1";
  EXPECT_EQ(dish_rows(d, 58), bytes(sp(24) + " -3 -1.00\n\n"));
  d.amount = 12;
  // 1e400 overflows a double to infinity, which prints as inf.
  d.price = "1e400";
  EXPECT_EQ(dish_rows(d, 80), bytes(sp(36) + " 12    inf\n\n"));
  d.amount = 123;
  d.price = "1234.5";
  EXPECT_EQ(dish_rows(d, 80), bytes(sp(36) + "123 1234.50\n\n"));

  d.dishes_name = "Soup";
  d.amount = 1;
  d.price = "3";
  d.dishes_describe = "Hot";
  d.remark = "少盐";
  // The description and remark follow on their own indented lines, prefixed "+ " and "Note: ", and
  // a blank line ends each dish.
  EXPECT_EQ(dish_rows(d, 58),
            bytes("Soup" + sp(20) + " 1  3.00\n  + Hot\n  Note: \xC9\xD9\xD1\xCE\n\n"));
}

TEST(ReceiptBuilderTest, WrapDishName) {
  using Lines = std::vector<std::string>;
  // Brackets and commas become separate tokens with spaces around them, and lines break only
  // between tokens.
  EXPECT_EQ(wrap_dish_name("Kung Pao Chicken (Large, Spicy)", 24),
            (Lines{"Kung Pao Chicken ( Large", ", Spicy )"}));
  EXPECT_EQ(wrap_dish_name("a/b-c.d[e]{f}\\g", 40), (Lines{"a / b - c . d [ e ] { f } \\ g"}));
  EXPECT_EQ(wrap_dish_name("Fish & Chips: 'Best'!", 8), (Lines{"Fish &", "Chips:", "'Best'!"}));
  // Whitespace-only input comes back unchanged as a single line.
  EXPECT_EQ(wrap_dish_name("  \t\u3000 ", 4), (Lines{"  \t\u3000 "}));
  // No-break, em and ideographic spaces also separate words, which are rejoined with ASCII spaces.
  EXPECT_EQ(wrap_dish_name("a\u00a0b\u2003c\u3000d", 3), (Lines{"a b", "c d"}));
  // An over-long word takes a line of its own and is never broken.
  EXPECT_EQ(wrap_dish_name("Supercalifragilistic x", 5), (Lines{"Supercalifragilistic", "x"}));
  // Each CJK character counts two columns, so "中文 中文" is 9, exactly the limit.
  EXPECT_EQ(wrap_dish_name("中文 中文 中文", 9), (Lines{"中文 中文", "中文"}));
}

TEST(ReceiptBuilderTest, PaymentSummary) {
  OrderData o;
  o.sub_total = "";
  o.discount_total = "2";
  o.tax_fee = "1.50";
  Bytes r = receipt(o);
  // An empty subtotal still prints, as $0.00.
  EXPECT_TRUE(contains(r, bytes("Subtotal" + sp(19) + "$0.00\n")));
  EXPECT_TRUE(contains(r, bytes("Discount" + sp(18) + "-$2.00\n")));
  EXPECT_TRUE(contains(r, bytes("Tax" + sp(24) + "$1.50\n")));
  o.tax_rate = "0.08";
  // The 0.08 tax rate is shown in the label as 8.0%.
  EXPECT_TRUE(contains(receipt(o), bytes("Tax (8.0%)" + sp(17) + "$1.50\n")));

  o = OrderData{};
  // Negative, empty, zero, unparseable, NaN and negative-infinity values all hide the line for
  // every optional fee.
  for (const char* skipped : {"-2", "", "0", "abc", "nan", "-inf"}) {
    o.discount_total = o.exemption = o.tax_fee = o.delivery_fee = skipped;
    o.retail_delivery_fee = o.convenience_fee = o.tip_fee = skipped;
    r = receipt(o);
    for (const char* label : {"Discount", "Exemption", "Tax", "Delivery Fee", "Retail Del. Fee",
                              "Service Fee", "Tip"}) {
      EXPECT_FALSE(contains(r, bytes(label))) << label << " " << skipped;
    }
  }
  o = OrderData{};
  o.sub_total = "-3";
  o.total = "-0";
  o.convenience_fee = "2";
  o.convenience_rate = "0.035";
  r = receipt(o);
  EXPECT_TRUE(contains(r, bytes("Subtotal" + sp(18) + "-$3.00\n")));
  // The Service Fee label uses convenience_rate, so 0.035 shows as 3.5%.
  EXPECT_TRUE(contains(r, bytes("Service Fee (3.5%)" + sp(9) + "$2.00\n")));
  EXPECT_TRUE(
      contains(r, bytes("\x1B\x45\x01TOTAL" + sp(21) + "$-0.00\n\x1B\x45" + std::string(1, '\0'))));
}

TEST(ReceiptBuilderTest, Notes) {
  OrderData o;
  EXPECT_FALSE(contains(receipt(o), bytes("Notes:")));
  o.order_notes = "Ring twice\nback door";
  // Notes get a heading line, keep their own line breaks and end with a blank line.
  EXPECT_TRUE(contains(receipt(o), bytes("\nNotes:\nRing twice\nback door\n\n")));
}

TEST(ReceiptBuilderTest, OrderTime) {
  OrderData o;
  o.create_time = "2025-03-04 18:05:09";
  Bytes r = receipt(o);
  // Order Date shows only the hours and minutes of create_time.
  EXPECT_TRUE(contains(r, bytes("Order Date:" + sp(16) + "18:05\n")));
  // "Order Time: 03/04 18:05" is 23 columns, centred with 4 spaces.
  EXPECT_TRUE(contains(r, bytes(sp(4) + "Order Time: 03/04 18:05\n\n\n\n\n")));

  // A clock one nanosecond before create_time already makes the order a future order.
  const LocalClock earlier = [] { return LocalDateTime{2025, 3, 4, 18, 5, 8, 999999999}; };
  EXPECT_TRUE(
      contains(receipt(o, 58, 0, earlier), bytes(sp(1) + "Order Time: Future order 18:05\n")));
  const LocalClock same = [] { return LocalDateTime{2025, 3, 4, 18, 5, 9, 0}; };
  // A clock equal to create_time, or later within the same second, is not future.
  EXPECT_EQ(describe_order_time(o.create_time, same), "03/04 18:05");
  const LocalClock later_in_second = [] { return LocalDateTime{2025, 3, 4, 18, 5, 9, 5}; };
  EXPECT_EQ(describe_order_time(o.create_time, later_in_second), "03/04 18:05");

  o.create_time = "yesterday";
  o.delivery_time = "2025-03-04T18:05:09";
  r = receipt(o);
  // An unparseable create_time is printed verbatim, and the clock is not consulted.
  EXPECT_TRUE(contains(r, bytes("Order Date:" + sp(12) + "yesterday\n")));
  // The value with a T separator is not reformatted and is placed on its own line under the label.
  EXPECT_TRUE(contains(r, bytes("Pickup Time:\n2025-03-04T18:05:09\n")));
  EXPECT_TRUE(contains(r, bytes(sp(5) + "Order Time: yesterday\n")));
}

}  // namespace
}  // namespace vantrel
