// The value reader: one JSON text into a `Json`, with the fixed grammar (RFC 8259; white space
// of space, tab, line feed and carriage return only), at most 127 open arrays and objects,
// the fixed error texts and their line/column positions. A key given twice keeps its first
// place and takes the last value.
#pragma once

#include <string_view>

#include "json/json.h"
#include "json/json_scanner.h"

namespace vantrel {

Result<Json, JsonError> parse_json(std::string_view text);

// The same, and whether any object of the text gave a key more than once: a reader of the text
// itself would have met that key twice, which the value no longer shows.
Result<Json, JsonError> parse_json(std::string_view text, bool& repeated_key);

// One value at the scanner's cursor (white space before it skipped), sharing the scanner's
// nesting allowance; for readers that keep an untyped value inside a record.
Result<Json, JsonError> read_json_value(JsonScanner& scanner);

}  // namespace vantrel
