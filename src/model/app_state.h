// The state shared by the commands and the WebSocket task: five cells, each reference-counted
// and behind its own lock, so a task can keep one cell alive without the others. Never hold a
// cell across a co_await. Lock order: printer_list before global_font_size, nothing else nests.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/printer_config.h"

namespace vantrel {

template <class T>
class SharedCell {
 public:
  explicit SharedCell(T value) : value_(std::move(value)) {}

  // Runs `f` on the value under the cell's lock and returns what `f` returns.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(value_);
  }
  T get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }
  std::mutex& mutex() { return mu_; }  // for the one place that nests two cells

 private:
  mutable std::mutex mu_;
  T value_;
};

template <class T>
using Cell = std::shared_ptr<SharedCell<T>>;

template <class T>
Cell<T> make_cell(T value) {
  return std::make_shared<SharedCell<T>>(std::move(value));
}

struct AppState {
  Cell<bool> websocket_connected = make_cell(false);
  Cell<std::optional<std::string>> auth_token = make_cell(std::optional<std::string>{});
  Cell<std::optional<std::string>> current_user_id = make_cell(std::optional<std::string>{});
  Cell<std::vector<PrinterConfig>> printer_list = make_cell(std::vector<PrinterConfig>{});
  Cell<std::int32_t> global_font_size = make_cell(std::int32_t{0});
};

}  // namespace vantrel
