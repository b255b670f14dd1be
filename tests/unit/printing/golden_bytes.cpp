/*
 * Converts receipt bytes to and from the readable text that golden fixture files hold, and reads
 * or writes those files under the source tree. escape_golden keeps printable ASCII other than the
 * backslash and writes every other byte as uppercase \xHH. unescape_golden reverses this: it skips
 * real newlines and turns each well-formed \xHH back into one byte. load_golden and store_golden
 * join golden_path with these two conversions.
 */
#include "golden_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantrel::testing {
namespace {

std::string golden_path(const std::string& name) {
  const char* root = std::getenv("VANTREL_SOURCE_DIR");
  // Without VANTREL_SOURCE_DIR the path is relative to the working directory.
  return std::string(root ? root : ".") + "/tests/unit/printing/golden/" + name;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string escape_golden(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    // The backslash is escaped too, so a literal backslash in the text can only begin an escape.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(static_cast<char>(b));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
    // The real newline comes after the escaped line feed, so bytes 'A', 0x0A, 'B' become A\x0A, a
    // newline, then B; unescape drops that newline again.
    if (b == 0x0A) out.push_back('\n');
  }
  return out;
}

std::vector<std::uint8_t> unescape_golden(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') continue;
    // A backslash that is not followed by x and two hex digits is kept as a plain byte.
    if (c == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      const int hi = hex_value(text[i + 2]);
      const int lo = hex_value(text[i + 3]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        i += 3;
        continue;
      }
    }
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> load_golden(const std::string& name) {
  std::ifstream in(golden_path(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return unescape_golden(text.str());
}

void store_golden(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(golden_path(name), std::ios::binary | std::ios::trunc);
  out << escape_golden(bytes);
}

}  // namespace vantrel::testing
