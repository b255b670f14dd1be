// Decompresses one Brotli (RFC 7932) stream held in memory.
#pragma once

#include <span>
#include <string>

#include "common/result.h"

namespace vantrel::shell {

// The whole decoded content; an error for a stream that is corrupt, truncated or followed by
// extra bytes.
Result<std::string> brotli_decode(std::span<const unsigned char> compressed);

}  // namespace vantrel::shell
