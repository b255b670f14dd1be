// The handling of one text message of the platform's WebSocket channel: which of the four known
// shapes it has, and the page events and console lines it gives. Nothing is kept between
// messages.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_handle.h"
#include "common/result.h"
#include "json/json.h"
#include "model/app_state.h"
#include "model/order_data.h"
#include "model/printer_config.h"
#include "runtime/runtime.h"

namespace vantrel::platform {

// Where the progress lines go: the console in the program, a recorder in tests.
using ConsoleSink = std::function<void(std::string_view line)>;

// The print routine shared with the manual print command; its result is not looked at here.
using PrintOrderFn = std::function<runtime::Task<Status>(
    AppHandle app, Cell<std::vector<PrinterConfig>> printer_list, OrderData order)>;

struct MessageDeps {
  PrintOrderFn print_order;
  ConsoleSink console;
};

enum class MessageShape {
  typed_order_notice,
  flat_order_notice,
  full_order_message,
  text_order_notice
};

struct ClassifiedMessage {
  std::optional<Json> json;  // the parsed value when the whole text is one JSON value
  MessageShape shape = MessageShape::text_order_notice;
  // typed/flat: the member when it is a JSON string; text: what the extraction found.
  std::optional<std::string> order_id;
  std::optional<OrderData> order;  // full_order_message only
};

// How much of an unreadable message the page is shown. The whole text can be megabytes; handed to
// the page it would swamp the web process and hold back the notices after it. The console line
// keeps the whole text.
inline constexpr std::size_t kOrderErrorExcerptChars = 200;

// The first kOrderErrorExcerptChars characters of the text, and "…" when there was more. Never
// splits a character; an ill-formed byte counts as one character and is kept as it was.
std::string order_error_excerpt(std::string_view text);

// The first shape whose test holds decides; no later shape is tried.
ClassifiedMessage classify_text_message(std::string_view text);

// Writes the lines, prints a complete order on every enabled printer, and emits the events.
// Never fails: every path ends with the message handled.
runtime::Task<void> handle_text_message(std::string text, AppHandle app,
                                        Cell<std::vector<PrinterConfig>> printer_list,
                                        MessageDeps deps);

}  // namespace vantrel::platform
