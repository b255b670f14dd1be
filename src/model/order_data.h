// The platform's order record and its dish line: plain owned data, every field always set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/json.h"

namespace vantrel {

// A dish line of an order; the member order here matches its rules table in order_rules.cpp, and
// match_dish_field's positions follow that table.
struct DishItem {
  std::int64_t dishes_id = 0;
  std::string dishes_name;
  std::int32_t amount = 0;
  std::string price;
  std::string unit_price;
  std::string remark;
  std::string dishes_describe;
  std::int32_t dishes_series_id = 0;
  std::string image_url;
  // Being a tree, this member is read with the untyped codec: any JSON value is accepted here and
  // none is rejected.
  Json dishes_specs_id;  // untyped, kept whole (key order and number kinds included)

  // Member-wise comparison, so the untyped dishes_specs_id takes part through its own equality.
  bool operator==(const DishItem&) const = default;
};

// An order as the platform sends it; its 37 members appear in the same order in the rules table,
// so adding or moving one means changing that table and kOrderFieldCount too.
struct OrderData {
  std::string order_id;
  std::int32_t rd_id = 0;
  std::string user_id;
  std::int32_t order_status = 0;
  std::int32_t paystyle = 0;
  std::int32_t delivery_style = 0;
  std::int32_t delivery_type = 0;
  std::string doordash_id;
  std::string recipient_name;
  std::string recipient_address;
  std::string recipient_phone;
  std::string recipient_distance;
  std::string rd_name;
  std::string rd_address;
  std::string rd_phone;
  std::int32_t dishes_count = 0;
  std::string dishes_id_list;
  // Read through the list codec, so the first dish that fails to read fails the whole order with
  // that dish's error text.
  std::vector<DishItem> dishes_array;
  std::string discount_total;
  std::string exemption;
  std::string sub_total;
  std::string user_commission;
  std::string tax_rate;
  std::string tax_fee;
  std::string delivery_fee;
  std::string convenience_rate;
  std::string convenience_fee;
  std::string retail_delivery_fee;
  std::string tip_fee;
  std::string total;
  std::int32_t cloud_print = 0;
  std::string order_notes;
  std::int32_t serial_num = 0;
  std::string order_pdf_url;
  std::string user_email;
  std::string create_time;
  std::string delivery_time;

  bool operator==(const OrderData&) const = default;
};

}  // namespace vantrel
