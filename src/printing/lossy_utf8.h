// Bytes shown as text: UTF-8 where they are well-formed, every maximal ill-formed subpart
// replaced by U+FFFD (the preview, the test print's console preview, the print tool's errors).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

std::string lossy_utf8(std::string_view bytes);
std::string lossy_utf8(std::span<const std::uint8_t> bytes);

}  // namespace vantrel
