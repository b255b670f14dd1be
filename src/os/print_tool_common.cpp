/*
 * Checks one print tool argument character by character and fails on the first double quote, %, !
 * or control character, naming that character and the argument in the error.
 */
#include "os/print_tool.h"

#include <cstdio>

namespace vantrel::os {

Status check_print_tool_argument(std::string_view value, std::string_view what) {
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '%' || c == '!' || c < 0x20) {
      char shown[8];
      if (c < 0x20) {
        // Control characters are shown by code point, so a tab reads U+0009.
        std::snprintf(shown, sizeof shown, "U+%04X", c);
      } else {
        std::snprintf(shown, sizeof shown, "'%c'", ch);
      }
      return err(std::string(what) + " contains " + shown +
                 ", which the command interpreter treats specially");
    }
  }
  return {};
}

}  // namespace vantrel::os
