// Any bytes given to the value reader end in a value or in one error, never in a crash; a
// value that is read writes back to text that reads to the same text again. Values that read
// also go through the order readers for parsed values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/describe.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "model/order_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = vantrel::parse_json(text);
  if (!value.ok()) {
    if (value.error().message.empty() || value.error().line == 0) std::abort();
    return 0;
  }
  const std::string compact = vantrel::write_compact(*value);
  auto again = vantrel::parse_json(compact);
  if (!again.ok() || vantrel::write_compact(*again) != compact) std::abort();
  auto pretty = vantrel::parse_json(vantrel::write_pretty(*value));
  if (!pretty.ok() || vantrel::write_compact(*pretty) != compact) std::abort();
  (void)vantrel::describe_found(*value);

  const vantrel::Json payload = vantrel::Json::object({{"orderData", *value}});
  auto borrowed = vantrel::read_order_argument("manual_print_order", "orderData", payload);
  auto owned = vantrel::parse_order_value(*value);
  if (borrowed.ok() != owned.ok()) std::abort();
  (void)vantrel::parse_dish_list_argument(*value);
  return 0;
}
