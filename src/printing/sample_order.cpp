/*
 * Builds the fixed order that the test print formats, filling every OrderData field with set
 * values and each dish through a small helper. Amounts are strings, in the form the receipt
 * builder parses. The dish prices agree with the subtotal: 18.99 + 23.98 + 6.99 = 49.96.
 */
#include "printing/sample_order.h"

namespace vantrel {

namespace {

DishItem dish(std::int64_t id, std::string name, std::int32_t amount, std::string price,
              std::string unit_price, std::string remark, std::string describe, std::int32_t series,
              std::string image) {
  DishItem d;
  d.dishes_id = id;
  d.dishes_name = std::move(name);
  d.amount = amount;
  d.price = std::move(price);
  d.unit_price = std::move(unit_price);
  d.remark = std::move(remark);
  d.dishes_describe = std::move(describe);
  d.dishes_series_id = series;
  d.image_url = std::move(image);
  // No sample dish has a spec, so the spec id is left null.
  d.dishes_specs_id = nullptr;
  return d;
}

}  // namespace

OrderData build_sample_order() {
  OrderData o;
  o.order_id = "20250115183000042";
  o.rd_id = 341;
  o.user_id = "1736965800000";
  o.order_status = 1;
  o.paystyle = 0;
  // Style 0 makes this a pickup receipt, so the address and distance set below are not printed.
  o.delivery_style = 0;
  o.delivery_type = 0;
  o.doordash_id = "";
  o.recipient_name = "顾客 (Customer)";
  o.recipient_address = "示例路100号 (100 Example Road)";
  o.recipient_phone = "(000) 000-0000";
  o.recipient_distance = "2.5";
  o.rd_name = "示例餐馆 (Sample Noodle and Rice House)";
  o.rd_address = "200 Sample Street, Example City, CA 90000";
  o.rd_phone = "(000) 000-0001";
  o.dishes_count = 3;
  o.dishes_id_list = "[341120650,341120651,341120652]";
  // The second dish has quantity 2 at 11.99, which gives its 23.98 line price.
  o.dishes_array = {
      dish(341120650, "麻婆豆腐 (Mapo Tofu)", 1, "18.99", "18.99", "不要太辣 (Not too spicy)",
           "嫩豆腐配麻辣汤汁 (Soft tofu with spicy sauce)", 10771,
           "https://images.example.com/dishes/mapo-tofu.jpg"),
      dish(341120651, "宫保鸡丁 (Kung Pao Chicken)", 2, "23.98", "11.99",
           "多放花生米 (Extra peanuts)",
           "鸡肉丁配花生米和青椒 (Diced chicken with peanuts and peppers)", 10772, ""),
      dish(341120652, "白米饭 (Steamed Rice)", 1, "6.99", "6.99", "",
           "香喷喷的白米饭 (Fragrant steamed white rice)", 10773, ""),
  };
  o.discount_total = "5.00";
  // A zero exemption and a zero retail delivery fee keep those two summary lines off the receipt.
  o.exemption = "0.00";
  o.sub_total = "49.96";
  o.user_commission = "1.25";
  o.tax_rate = "0.0825";
  o.tax_fee = "4.37";
  o.delivery_fee = "3.99";
  o.convenience_rate = "0.035";
  // With a 0.035 rate, the service line is labelled "Service Fee (3.5%)".
  o.convenience_fee = "1.75";
  o.retail_delivery_fee = "0.00";
  o.tip_fee = "7.50";
  o.total = "65.82";
  o.cloud_print = 0;
  o.order_notes =
      "请按门铃两次。如无人应答请放在门口。(Please ring doorbell twice. Leave at front door if no "
      "answer.)";
  // A positive serial makes the receipt show "#042" rather than the tail of the order id.
  o.serial_num = 42;
  o.order_pdf_url = "https://orders.example.com/20250115183000042.pdf";
  o.user_email = "customer@example.com";
  o.create_time = "2025-01-15 18:30:00";
  o.delivery_time = "2025-01-15 19:15:00";
  return o;
}

}  // namespace vantrel
