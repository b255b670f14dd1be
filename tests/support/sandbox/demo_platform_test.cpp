// The demo's orders must pass for real ones: read by the program's own readers, recognised by its
// message handling as what the demo says they are, with a numeric distance and amounts that add
// up the way a receipt shows them.
#include "sandbox/demo_platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "model/order_model.h"
#include "platform/message_handling.h"

namespace vantrel::sandbox {
namespace {

// Converts a decimal amount text to whole cents, rounding so that binary error cannot drop a cent:
// "0.29" gives 29, not 28. Empty or trailing text fails the test but still yields a number, so the
// sums below go on and report every mismatch.
long long cents(const std::string& amount) {
  char* end = nullptr;
  double value = std::strtod(amount.c_str(), &end);
  EXPECT_TRUE(!amount.empty() && *end == '\0') << "not an amount: " << amount;
  return std::llround(value * 100);
}

// True only when the whole text parses as a number, so "2.4 miles" or an empty text fails.
bool is_number(const std::string& text) {
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// The exact "YYYY-MM-DD HH:MM:SS" form with nothing after it.
bool is_time(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  return end && *end == '\0';
}

void expect_like_a_real_order(const OrderData& o) {
  SCOPED_TRACE(o.order_id);
  long long sub_total = 0;
  for (const auto& d : o.dishes_array) {
    // Each dish's price is its quantity times its unit price, e.g. 2 at "4.25" must show "8.50".
    EXPECT_EQ(cents(d.price), d.amount * cents(d.unit_price)) << d.dishes_name;
    sub_total += cents(d.price);
  }
  EXPECT_FALSE(o.dishes_array.empty());
  EXPECT_EQ(cents(o.sub_total), sub_total);
  // The total the receipt shows: subtotal plus every fee and tip, less discount and exemption, all
  // compared in cents.
  EXPECT_EQ(cents(o.total), cents(o.sub_total) + cents(o.tax_fee) + cents(o.delivery_fee) +
                                cents(o.convenience_fee) + cents(o.retail_delivery_fee) +
                                cents(o.tip_fee) - cents(o.discount_total) - cents(o.exemption));
  // Style 1 needs a bare numeric distance and an address; any other style must have no distance.
  if (o.delivery_style == 1) {
    EXPECT_TRUE(is_number(o.recipient_distance)) << o.recipient_distance;  // " miles" is added
    EXPECT_FALSE(o.recipient_address.empty());
  } else {
    EXPECT_EQ(o.recipient_distance, "");
  }
  EXPECT_TRUE(is_number(o.tax_rate) && is_number(o.convenience_rate));
  EXPECT_TRUE(is_time(o.create_time)) << o.create_time;
  EXPECT_TRUE(is_time(o.delivery_time)) << o.delivery_time;
  EXPECT_GT(o.serial_num, 0);
}

TEST(DemoPlatform, ListedOrdersReadAsRealOrders) {
  DemoPlatform demo;
  ASSERT_EQ(demo.orders().size(), 3u);
  for (const auto& value : demo.orders()) {
    auto order = parse_order_value(value);
    ASSERT_TRUE(order.ok()) << order.error();
    expect_like_a_real_order(*order);
  }
}

TEST(DemoPlatform, MessagesAreNoticesOfTheListedOrdersThenWholeOrders) {
  DemoPlatform demo;
  // Messages 1 to 3 are notices for the three listed orders in order; from 4 on they are whole
  // orders.
  for (int n = 1; n <= 8; ++n) {
    auto message = demo.message(n, std::chrono::system_clock::now());
    auto classified = platform::classify_text_message(message.text);
    if (n <= 3) {
      EXPECT_EQ(classified.shape, platform::MessageShape::typed_order_notice) << message.text;
      EXPECT_EQ(classified.order_id, demo.orders()[n - 1]["order_id"].get<std::string>());
    } else {
      ASSERT_EQ(classified.shape, platform::MessageShape::full_order_message) << message.text;
      ASSERT_TRUE(classified.order.has_value());
      // Whole orders are numbered from n, e.g. message 4 carries DEMO2004.
      EXPECT_EQ(classified.order->order_id, "DEMO" + std::to_string(2000 + n));
      expect_like_a_real_order(*classified.order);
    }
  }
}

}  // namespace
}  // namespace vantrel::sandbox
