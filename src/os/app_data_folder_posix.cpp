#include <cstdlib>

#include "os/app_data_folder.h"

namespace vantrel::os {

std::optional<std::filesystem::path> app_data_folder() {
  const char* v = std::getenv("APPDATA");
  if (!v) return std::nullopt;
  return std::filesystem::path(v);
}

}  // namespace vantrel::os
