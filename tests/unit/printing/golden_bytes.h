// Golden receipt fixtures: bytes kept as readable text, one printed line per file line, bytes
// outside printable ASCII (and the backslash) written as \xHH. A file line ends after each
// line feed of the receipt; the file's own newlines carry no bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

std::string escape_golden(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> unescape_golden(const std::string& text);

// Reads tests/unit/printing/golden/NAME under VANTREL_SOURCE_DIR; nullopt when absent.
std::optional<std::vector<std::uint8_t>> load_golden(const std::string& name);
// Writes the fixture (used only when VANTREL_UPDATE_GOLDEN=1, for review by hand).
void store_golden(const std::string& name, const std::vector<std::uint8_t>& bytes);

}  // namespace vantrel::testing
