// One receipt printer as the program knows it, and the receipt character size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// 0 small, 1 medium (double height), 2 large (double width); any other value prints small.
using ReceiptFontSize = std::int32_t;

struct PrinterConfig {
  std::string name;  // the spooler's name, compared byte for byte
  std::int32_t width = 58;
  bool is_default = false;
  bool is_enabled = false;
  ReceiptFontSize font_size = 0;

  bool operator==(const PrinterConfig&) const = default;
};

// The records whose is_enabled is true, in their order; works in the given list's storage.
std::vector<PrinterConfig> filter_enabled_printers(std::vector<PrinterConfig> printers);

}  // namespace vantrel
