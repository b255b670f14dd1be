/*
 * Gives the field tables of DishItem and OrderData as specializations of rules_of. Each table
 * lists every member once, in declaration order, with the JSON key that names it and whether it is
 * required or defaulted. The array and its RecordRules are function-local statics: they are built
 * on the first call, which C++ makes safe across threads, and shared by every later call. The
 * readers, writers and field matchers in order_model.cpp therefore all work from one table per
 * type.
 */
#include "model/order_rules.h"

namespace vantrel::record {

template <>
const RecordRules<DishItem>& rules_of<DishItem>() {
  constexpr auto req = Presence::required;
  constexpr auto def = Presence::defaulted;
  // An entry's place in this array is the index match_dish_field gives its key, so moving an entry
  // moves its index; keys must match exactly as written.
  static constexpr FieldRule<DishItem> kFields[] = {
      field<&DishItem::dishes_id>("dishes_id", req),
      field<&DishItem::dishes_name>("dishes_name", req),
      field<&DishItem::amount>("amount", req),
      field<&DishItem::price>("price", req),
      field<&DishItem::unit_price>("unit_price", req),
      field<&DishItem::remark>("remark", def),
      field<&DishItem::dishes_describe>("dishes_describe", def),
      field<&DishItem::dishes_series_id>("dishes_series_id", def),
      field<&DishItem::image_url>("image_url", def),
      field<&DishItem::dishes_specs_id>("dishes_specs_id", def),
  };
  // "struct DishItem" is the text that describe_dish_expected appends to messages.
  static const RecordRules<DishItem> rules("struct DishItem", kFields);
  return rules;
}

template <>
const RecordRules<OrderData>& rules_of<OrderData>() {
  constexpr auto req = Presence::required;
  constexpr auto def = Presence::defaulted;
  // Of these 37 entries, 19 are required and 18 defaulted; the Presence given here is what the
  // generic readers apply when a key is missing from an order.
  static constexpr FieldRule<OrderData> kFields[] = {
      field<&OrderData::order_id>("order_id", req),
      field<&OrderData::rd_id>("rd_id", req),
      field<&OrderData::user_id>("user_id", req),
      field<&OrderData::order_status>("order_status", req),
      field<&OrderData::paystyle>("paystyle", req),
      field<&OrderData::delivery_style>("delivery_style", req),
      field<&OrderData::delivery_type>("delivery_type", req),
      field<&OrderData::doordash_id>("doordash_id", def),
      field<&OrderData::recipient_name>("recipient_name", req),
      field<&OrderData::recipient_address>("recipient_address", def),
      field<&OrderData::recipient_phone>("recipient_phone", req),
      field<&OrderData::recipient_distance>("recipient_distance", def),
      field<&OrderData::rd_name>("rd_name", req),
      field<&OrderData::rd_address>("rd_address", req),
      field<&OrderData::rd_phone>("rd_phone", req),
      field<&OrderData::dishes_count>("dishes_count", req),
      field<&OrderData::dishes_id_list>("dishes_id_list", def),
      field<&OrderData::dishes_array>("dishes_array", req),
      field<&OrderData::discount_total>("discount_total", def),
      field<&OrderData::exemption>("exemption", def),
      field<&OrderData::sub_total>("sub_total", req),
      field<&OrderData::user_commission>("user_commission", def),
      field<&OrderData::tax_rate>("tax_rate", def),
      field<&OrderData::tax_fee>("tax_fee", req),
      field<&OrderData::delivery_fee>("delivery_fee", def),
      field<&OrderData::convenience_rate>("convenience_rate", def),
      field<&OrderData::convenience_fee>("convenience_fee", def),
      field<&OrderData::retail_delivery_fee>("retail_delivery_fee", def),
      field<&OrderData::tip_fee>("tip_fee", def),
      field<&OrderData::total>("total", req),
      field<&OrderData::cloud_print>("cloud_print", def),
      field<&OrderData::order_notes>("order_notes", def),
      field<&OrderData::serial_num>("serial_num", def),
      field<&OrderData::order_pdf_url>("order_pdf_url", def),
      field<&OrderData::user_email>("user_email", def),
      field<&OrderData::create_time>("create_time", req),
      field<&OrderData::delivery_time>("delivery_time", req),
  };
  // "struct OrderData" is the text that describe_order_expected appends.
  static const RecordRules<OrderData> rules("struct OrderData", kFields);
  return rules;
}

}  // namespace vantrel::record
