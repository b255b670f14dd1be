// The page side of the bridge: the script injected into the app's own pages before any page
// script runs, and the call the backend evaluates to hand an event to the page.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::shell {

// Defines window.__VANTREL__ = {core: {invoke}, event: {listen}, store: {get, set, remove},
// page: {recovered, ready}}.
std::string bridge_script(std::string_view token);

// Hands one event to the page's listeners; both texts travel as JS string literals and the
// payload is parsed by the page, so its key order survives.
std::string event_dispatch_script(std::string_view event, std::string_view payload_json);

}  // namespace vantrel::shell
