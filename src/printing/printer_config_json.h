// The JSON forms of PrinterConfig: written for the page, read from the page's parsed values.
// The field table is the shared record rules' (record::rules_of<PrinterConfig>), so a
// PrinterConfig reads and writes like every other record, from parsed values and from text.
#pragma once

#include <vector>

#include "common/result.h"
#include "json/json.h"
#include "model/printer_config.h"
#include "model/record_rules.h"

namespace vantrel {

namespace record {
// name, width, is_default, is_enabled, font_size: all five required, named
// "struct PrinterConfig".
template <>
const RecordRules<PrinterConfig>& rules_of<PrinterConfig>();
}  // namespace record

// {"name", "width", "is_default", "is_enabled", "font_size"}, always in that order.
Json write_printer_config(const PrinterConfig& printer);
// An array of such objects in list order.
Json write_printer_list(const std::vector<PrinterConfig>& printers);

// An object with each of the five keys (others ignored), or an array of exactly the five values
// in field order. The error is the reader's reason text, e.g. "missing field `font_size`" or
// "invalid type: floating point `58.0`, expected i32". width and font_size are stored unchecked
// beyond the 32-bit range.
Result<PrinterConfig> read_printer_config(const Json& value);
// A JSON array of records, read in order; the first failing record's reason ends the reading.
Result<std::vector<PrinterConfig>> read_printer_list(const Json& value);

}  // namespace vantrel
