/*
 * Keeps only the enabled printers by erasing the others from the list it was given, so the rest
 * keep their order.
 */
#include "model/printer_config.h"

#include <algorithm>

namespace vantrel {

std::vector<PrinterConfig> filter_enabled_printers(std::vector<PrinterConfig> printers) {
  std::erase_if(printers, [](const PrinterConfig& p) { return !p.is_enabled; });
  return printers;
}

}  // namespace vantrel
