// Any text the platform sends is classified and handled without a crash: an extracted order id
// is always more than 3 bytes of id characters, a complete order carries its own id, and the
// whole handling (lines, events, the print call) runs to its end.
#include <unicode/utf8.h>

#include <boost/asio.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/order_model.h"
#include "platform/message_handling.h"
#include "platform/order_id.h"

namespace {

using namespace vantrel;

void check_id(const std::optional<std::string>& id) {
  if (!id) return;
  if (id->size() < 4) std::abort();
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(id->size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(id->data()), i, n, c);
    if (c < 0 || !platform::is_order_id_char(static_cast<char32_t>(c))) std::abort();
  }
}

runtime::Task<Status> count_print(int* prints, AppHandle, Cell<std::vector<PrinterConfig>>,
                                  OrderData) {
  ++*prints;
  co_return Status{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto id = platform::extract_order_id(text);
  check_id(id);

  auto c = platform::classify_text_message(text);
  // The complete order is read from the value parsed for recognition: it must be exactly what
  // the reader of the whole text gives.
  if (c.json && c.shape != platform::MessageShape::typed_order_notice &&
      c.shape != platform::MessageShape::flat_order_notice) {
    auto from_text = parse_order_text(text);
    if (from_text.ok() != (c.shape == platform::MessageShape::full_order_message)) std::abort();
    if (from_text.ok() && !(*from_text == *c.order)) std::abort();
  }
  switch (c.shape) {
    case platform::MessageShape::full_order_message:
      if (!c.json || !c.order || c.order_id != c.order->order_id) std::abort();
      break;
    case platform::MessageShape::typed_order_notice:
    case platform::MessageShape::flat_order_notice:
      if (!c.json || c.order) std::abort();
      break;
    case platform::MessageShape::text_order_notice:
      if (c.order || c.order_id != id) std::abort();
      break;
  }

  int prints = 0;
  std::size_t lines = 0;
  platform::MessageDeps deps;
  deps.console = [&lines](std::string_view) { ++lines; };
  deps.print_order = [&prints](AppHandle app, Cell<std::vector<PrinterConfig>> list,
                               OrderData order) {
    return count_print(&prints, std::move(app), std::move(list), std::move(order));
  };
  boost::asio::io_context io;
  bool done = false;
  boost::asio::co_spawn(io,
                        platform::handle_text_message(
                            text, AppHandle(), make_cell(std::vector<PrinterConfig>{}), deps),
                        [&done](std::exception_ptr e) {
                          if (e) std::abort();
                          done = true;
                        });
  io.run();
  if (!done || lines < 2) std::abort();
  if (prints != (c.shape == platform::MessageShape::full_order_message ? 1 : 0)) std::abort();
  return 0;
}
