// The one textual form of a 64-bit floating-point number shared by the writers and the value
// descriptions: the shortest decimal that reads back to the same value.
#pragma once

#include <string>

namespace vantrel {

// Appends `value` in its shortest round-trip form: "1.5", "5.0", "-0.0", "0.001", "1e16",
// "1.5e-7". Whole numbers written without exponent end in ".0". Plain notation is used while
// the decimal point falls within 16 digits of the first digit and no more than 4 zeros follow
// the point; exponent notation otherwise. Non-finite values append "NaN", "inf" or "-inf".
void append_shortest_double(double value, std::string& out);

}  // namespace vantrel
