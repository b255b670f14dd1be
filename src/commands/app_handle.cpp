/*
 * Serializes an event payload once and forwards the text to the shared event target, if there is
 * one.
 */
#include "commands/app_handle.h"

#include "json/json_writer.h"

namespace vantrel {

Status AppHandle::emit_to_all_windows(std::string_view event, const Json& payload) const {
  // The payload is serialized even when no target is set.
  return emit_json_text(event, write_compact(payload));
}

Status AppHandle::emit_json_text(std::string_view event, const std::string& payload_json) const {
  if (!target_) return {};
  return target_->deliver(event, payload_json);
}

}  // namespace vantrel
