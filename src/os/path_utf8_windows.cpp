/*
 * Converts the UTF-16 name to UTF-8 through the shared Windows text helper narrow.
 */
#include "os/path_utf8.h"
#include "os/system_info_windows_text.h"

namespace vantrel::os {

std::string path_utf8(const std::filesystem::path& path) {
  return narrow(path.native());
}

}  // namespace vantrel::os
