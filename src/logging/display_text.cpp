#include "logging/display_text.h"

#include "common/utf8.h"
#include "os/path_utf8.h"

namespace vantrel {

std::string display_path(const std::filesystem::path& path) {
  // Windows names arrive already valid (their unpaired surrogates replaced in the conversion);
  // POSIX names are bytes and are mended here.
  return to_valid_utf8(os::path_utf8(path));
}

}  // namespace vantrel
