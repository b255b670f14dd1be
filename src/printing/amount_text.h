// Money amounts and rates arrive as texts; the receipt reads them as numbers for printing only.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

// Reads an optional sign, then digits with at most one decimal point and at least one digit,
// then an optional exponent (e or E, optional sign, digits); or, after the optional sign, one of
// inf, infinity and nan in any letter case. Nothing else may stand in the text (no spaces, no
// separators). Values beyond the double range read as infinity or zero, correctly rounded
// otherwise. nullopt when the text does not read.
std::optional<double> read_decimal(std::string_view text);

// read_decimal, with 0 for a text that does not read (the empty text included).
double parse_amount(std::string_view text);

}  // namespace vantrel
