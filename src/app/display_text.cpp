#include "app/display_text.h"

#include <cstdint>

#ifdef _WIN32
#include "os/system_info_windows_text.h"
#endif

namespace vantrel {

std::string display_path(const std::filesystem::path& path) {
#ifdef _WIN32
  // Unpaired surrogates in a Windows path become U+FFFD in the conversion.
  return os::narrow(path.native());
#else
  return to_valid_utf8(path.native());
#endif
}

}  // namespace vantrel
