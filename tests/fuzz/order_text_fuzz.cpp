// Any bytes given to the order reader end in a record or in one error, never in a crash; a
// record that is read writes back to text that reads to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/order_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto order = vantrel::parse_order_text(text);
  if (!order.ok()) {
    if (order.error().message.empty() || order.error().line == 0) std::abort();
    return 0;
  }
  std::string written;
  vantrel::write_order_json(*order, written);
  auto again = vantrel::parse_order_text(written);
  if (!again.ok() || !(*again == *order)) std::abort();
  auto from_value = vantrel::parse_order_value(vantrel::order_to_value(*order));
  if (!from_value.ok() || !(*from_value == *order)) std::abort();
  return 0;
}
