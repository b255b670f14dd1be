// Turns an answer's body bytes into text the way the platform calls read it: the charset named
// by the Content-Type header, UTF-8 when it names none (or one we do not know), and every
// malformed sequence replaced by U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

// The charset parameter of a Content-Type value, lower-cased and unquoted; empty when absent.
std::string content_type_charset(std::string_view content_type);

// UTF-8 text of the body. Never fails: undecodable bytes become U+FFFD.
std::string decode_body_text(std::string_view bytes, std::string_view content_type);

}  // namespace vantrel::platform
