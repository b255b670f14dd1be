/*
 * Returns the native byte name unchanged, without checking that it is UTF-8.
 */
#include "os/path_utf8.h"

namespace vantrel::os {

std::string path_utf8(const std::filesystem::path& path) {
  return path.native();
}

}  // namespace vantrel::os
