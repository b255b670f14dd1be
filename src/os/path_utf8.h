// A path's name in UTF-8, as far as the system's own form of names allows.
#pragma once

#include <filesystem>
#include <string>

namespace vantrel::os {

// POSIX names are bytes and come unchanged, valid UTF-8 or not; Windows names are UTF-16 and
// come converted, an unpaired surrogate becoming U+FFFD, so always valid.
std::string path_utf8(const std::filesystem::path& path);

}  // namespace vantrel::os
