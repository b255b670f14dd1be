// Test-build stand-in for ICU's character properties: White_Space only.
#pragma once

#include <cstdint>

using UChar32 = std::int32_t;
using UBool = bool;

enum UProperty { UCHAR_WHITE_SPACE = 31 };

UBool u_hasBinaryProperty(UChar32 c, UProperty which);
