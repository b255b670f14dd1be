// Plain console lines (standard output only, never the log file): the network, order,
// printer-list and WebSocket progress lines. One call writes one whole line, flushed, and lines
// from different threads never interleave.
#pragma once

#include <string_view>

namespace vantrel::console {

void write_line(std::string_view line);

}  // namespace vantrel::console
