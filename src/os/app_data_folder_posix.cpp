/*
 * Reads APPDATA from the environment, keeping it only when its bytes are valid UTF-8.
 */
#include "os/app_data_folder.h"

#include <cstdlib>

#include "common/utf8.h"

namespace vantrel::os {

std::optional<std::filesystem::path> app_data_folder() {
  const char* v = std::getenv("APPDATA");
  if (!v || !is_valid_utf8(v)) return std::nullopt;
  return std::filesystem::path(v);
}

}  // namespace vantrel::os
