// Texts shown to people (log lines, command results) are valid UTF-8: bytes that are not are
// replaced by U+FFFD, one replacement per maximal invalid subpart (to_valid_utf8 of
// common/utf8.h); a path's name is mended the same way.
#pragma once

#include <filesystem>
#include <string>

namespace vantrel {

// A path's display form: its text with characters that cannot be shown replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

}  // namespace vantrel
