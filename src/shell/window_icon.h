// The window icon: the 128 by 128 image of icons/icon.ico as 8-bit RGBA rows, top row first,
// taken from the icon file when the program is built.
#pragma once

#include <span>

namespace vantrel::shell {

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> rgba;  // width * height * 4 bytes
};

const WindowIcon& window_icon();

}  // namespace vantrel::shell
