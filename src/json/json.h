// The JSON value of the whole program, and the reader and writers whose grammar, error texts,
// escaping and number form are fixed (so they are our own, not the library's).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vantrel {

// Keeps object keys in insertion order and tells unsigned, signed and floating numbers apart.
using Json = nlohmann::ordered_json;

struct JsonError {
  std::string message;
  unsigned line = 0;    // 1-based; 0 when the error has no position
  unsigned column = 0;  // bytes since the last line feed

  // The message alone when line is 0, else "{message} at line {line} column {column}".
  std::string to_string() const;
};

}  // namespace vantrel
