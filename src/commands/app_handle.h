// The application handle: how any part of the backend sends an event to every window. Copies
// are cheap and all reach the same windows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/json.h"

namespace vantrel {

// Implemented by the window layer (and by test recorders). Delivers one event whose payload is
// already JSON text to every open window that listens for it.
class EventTarget {
 public:
  virtual ~EventTarget() = default;
  virtual Status deliver(std::string_view event, const std::string& payload_json) = 0;
};

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<EventTarget> target) : target_(std::move(target)) {}

  // Writes the payload once as compact JSON text and hands it to every window. With no window
  // (no target) it succeeds and delivers nothing.
  Status emit_to_all_windows(std::string_view event, const Json& payload) const;
  // The same for a payload that is already compact JSON text (an order's event payload).
  Status emit_json_text(std::string_view event, const std::string& payload_json) const;

 private:
  std::shared_ptr<EventTarget> target_;
};

}  // namespace vantrel
