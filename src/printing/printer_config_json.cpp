/*
 * Gives PrinterConfig its record rules, a table of five required fields, and builds the JSON
 * writers and readers on top of the shared record functions. Lists are read element by element,
 * and the first element that fails aborts the whole read.
 */
#include "printing/printer_config_json.h"

#include <utility>

#include "json/describe.h"

namespace vantrel {

namespace record {
template <>
const RecordRules<PrinterConfig>& rules_of<PrinterConfig>() {
  constexpr auto req = Presence::required;
  // The table order is both the written key order and the positional order when a record is read
  // from an array.
  static constexpr FieldRule<PrinterConfig> kFields[] = {
      field<&PrinterConfig::name>("name", req),
      field<&PrinterConfig::width>("width", req),
      field<&PrinterConfig::is_default>("is_default", req),
      field<&PrinterConfig::is_enabled>("is_enabled", req),
      field<&PrinterConfig::font_size>("font_size", req),
  };
  static const RecordRules<PrinterConfig> rules("struct PrinterConfig", kFields);
  return rules;
}
}  // namespace record

Json write_printer_config(const PrinterConfig& printer) {
  return record::record_to_value(printer);
}

Json write_printer_list(const std::vector<PrinterConfig>& printers) {
  Json out = Json::array();
  for (const PrinterConfig& p : printers) out.push_back(write_printer_config(p));
  return out;
}

Result<PrinterConfig> read_printer_config(const Json& value) {
  return record::read_record<PrinterConfig>(value);
}

Result<std::vector<PrinterConfig>> read_printer_list(const Json& value) {
  // Anything but an array fails with the invalid-type reason, naming a sequence as the expected
  // type.
  if (!value.is_array()) return err(invalid_type(value, "a sequence"));
  std::vector<PrinterConfig> out;
  out.reserve(value.size());
  for (const Json& element : value) {
    auto printer = read_printer_config(element);
    if (!printer) return err(std::move(printer).error());
    out.push_back(std::move(printer).value());
  }
  return out;
}

}  // namespace vantrel
