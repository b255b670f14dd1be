// Percent-encoding of a value placed into a URL: everything but the unreserved characters
// (letters, digits, "-", ".", "_", "~") becomes %XX, so a blank, "&", "=", "#", "/", "?" or any
// non-ASCII byte stays inside the one query value or path segment it was put in.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

std::string percent_encode(std::string_view value);

}  // namespace vantrel::platform
