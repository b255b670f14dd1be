// Order texts for the model tests: a full order as an ordered list of members that a test can
// change, drop or extend before writing it out as object or array form.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantrel::testing {

// Keeps members in insertion order, so object() and array() write them in the same order and a
// given value always lands at the same array position.
struct Members {
  std::vector<std::pair<std::string, std::string>> items;  // key, raw JSON value text

  // Overwrites the first member with this key in place, keeping its position, and appends only
  // when no member has the key.
  Members& set(const std::string& key, const std::string& value) {
    for (auto& [k, v] : items) {
      if (k == key) {
        v = value;
        return *this;
      }
    }
    items.emplace_back(key, value);
    return *this;
  }
  // Removes every member with this key; a key that is not there leaves the list unchanged.
  Members& drop(const std::string& key) {
    std::erase_if(items, [&](const auto& kv) { return kv.first == key; });
    return *this;
  }
  // Appends without looking for the key, so it can create repeated keys where set() would
  // overwrite.
  Members& add(const std::string& key, const std::string& value) {
    items.emplace_back(key, value);
    return *this;
  }
  std::string object() const {
    std::string out = "{";
    for (const auto& [k, v] : items) {
      if (out.size() > 1) out += ",";
      out += "\"" + k + "\":" + v;
    }
    return out + "}";
  }
  // Writes only the values, so each field is known by its position alone; with no members it gives
  // [].
  std::string array() const {
    std::string out = "[";
    for (const auto& [k, v] : items) {
      if (out.size() > 1) out += ",";
      out += v;
    }
    return out + "]";
  }
};

// The id goes in unquoted as number text and the name between quotes without escaping; the specs
// object mixes a positive, a negative and a fractional number for the tests of number kinds.
inline std::string dish_object(const std::string& id = "101",
                               const std::string& name = "宫保鸡丁") {
  return R"({"dishes_id":)" + id + R"(,"dishes_name":")" + name +
         R"(","amount":2,"price":"25.00","unit_price":"12.50","remark":"少辣","dishes_describe":"大份","dishes_series_id":3,"image_url":"https://img.example/1.png","dishes_specs_id":{"size":"L","ids":[1,-2,1.5]}})";
}

inline std::string dish_required_only() {
  return R"({"dishes_id":7,"dishes_name":"Rice","amount":1,"price":"2.00","unit_price":"2.00"})";
}

// All 37 members in declaration order.
inline Members full_order() {
  Members m;
  m.items = {
      {"order_id", R"("ORD-20250304-0001")"},
      {"rd_id", "12"},
      {"user_id", R"("u-88")"},
      {"order_status", "1"},
      {"paystyle", "1"},
      {"delivery_style", "1"},
      {"delivery_type", "2"},
      {"doordash_id", R"("dd-5")"},
      {"recipient_name", R"("张三")"},
      {"recipient_address", R"("1 Main St \"Apt 2\"")"},
      {"recipient_phone", R"("555-0100")"},
      {"recipient_distance", R"("2.5")"},
      {"rd_name", R"("Golden Wok 金锅")"},
      {"rd_address", R"("9 Side St")"},
      {"rd_phone", R"("555-0199")"},
      {"dishes_count", "2"},
      {"dishes_id_list", R"("101,102")"},
      {"dishes_array", "[" + dish_object() + "," + dish_object("102", "Fried Rice") + "]"},
      {"discount_total", R"("1.00")"},
      {"exemption", R"("0.00")"},
      {"sub_total", R"("50.00")"},
      {"user_commission", R"("0.50")"},
      {"tax_rate", R"("0.0875")"},
      {"tax_fee", R"("4.38")"},
      {"delivery_fee", R"("3.99")"},
      {"convenience_rate", R"("0.03")"},
      {"convenience_fee", R"("1.50")"},
      {"retail_delivery_fee", R"("0.27")"},
      {"tip_fee", R"("5.00")"},
      {"total", R"("64.14")"},
      {"cloud_print", "1"},
      {"order_notes", R"("Ring the bell\nTwice")"},
      {"serial_num", "42"},
      {"order_pdf_url", R"("https://pdf.example/1")"},
      {"user_email", R"("a@b.example")"},
      {"create_time", R"("2025-03-04 18:05:09")"},
      {"delivery_time", R"("2025-03-04 18:45:00")"},
  };
  return m;
}

// The first `n` members of the full order, in declaration order.
inline Members first_members(std::size_t n) {
  Members m = full_order();
  // Keeps the first n members; an n above 37 would append pairs with empty key and value text.
  m.items.resize(n);
  return m;
}

// Only the 19 required members.
inline Members required_order() {
  Members m = full_order();
  // The 18 optional members are dropped, leaving 37 minus 18, that is 19.
  for (const char* key :
       {"doordash_id", "recipient_address", "recipient_distance", "dishes_id_list",
        "discount_total", "exemption", "user_commission", "tax_rate", "delivery_fee",
        "convenience_rate", "convenience_fee", "retail_delivery_fee", "tip_fee", "cloud_print",
        "order_notes", "serial_num", "order_pdf_url", "user_email"}) {
    m.drop(key);
  }
  // set() keeps dishes_array at its position and replaces the two full dishes with one dish
  // holding only its five required members.
  m.set("dishes_array", "[" + dish_required_only() + "]");
  return m;
}

}  // namespace vantrel::testing
