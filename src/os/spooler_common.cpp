/*
 * Turns spooler values into text: data types into the names the spooler expects, and handles into
 * lowercase hex with 0x.
 */
#include <cstdio>

#include "os/spooler.h"

namespace vantrel::os {

std::string_view data_type_text(SpoolDataType type) {
  switch (type) {
    case SpoolDataType::Raw:
      return "RAW";
    case SpoolDataType::Text:
      return "TEXT";
    case SpoolDataType::DriverDefault:
      return "";
  }
  return "";
}

std::string format_handle(SpoolerHandle handle) {
  // Room for "0x", two hex digits per byte and the null: 19 bytes for an 8-byte handle.
  char buf[2 + 2 * sizeof(SpoolerHandle) + 1];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(handle));
  return buf;
}

}  // namespace vantrel::os
