// Texts shown to people (log lines, command results) are valid UTF-8: bytes that are not are
// replaced by U+FFFD, one replacement per maximal invalid subpart.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {

bool is_valid_utf8(std::string_view bytes);
std::string to_valid_utf8(std::string_view bytes);
// A path's display form: its text with characters that cannot be shown replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

}  // namespace vantrel
