// Percent-decoding of one URL part: "%XX" becomes its byte; a "%" not followed by two hex digits
// stays as it is. No "+" rule: a blank arrives as %20.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

std::string percent_decode(std::string_view text);

}  // namespace vantrel
