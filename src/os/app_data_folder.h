// The folder the system names for the user's application data, through the variable "APPDATA".
#pragma once

#include <filesystem>
#include <optional>

namespace vantrel::os {

// The variable's value taken whole as a path; nothing when it is absent or is not valid Unicode
// (an unpaired surrogate on Windows, bytes that are not UTF-8 elsewhere).
std::optional<std::filesystem::path> app_data_folder();

}  // namespace vantrel::os
