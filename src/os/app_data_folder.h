// The folder the system names for the user's application data, through the variable "APPDATA".
#pragma once

#include <filesystem>
#include <optional>

namespace vantrel::os {

// The variable's value taken whole as a path; nothing when it is absent. On Windows a value that
// is not valid UTF-16 (an unpaired surrogate) counts as absent. Elsewhere the value's bytes come
// as they are, and the caller judges whether they are valid UTF-8 (see path_utf8).
std::optional<std::filesystem::path> app_data_folder();

}  // namespace vantrel::os
