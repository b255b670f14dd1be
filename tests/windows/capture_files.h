// The capture queues of the private CUPS scheduler, as the Windows tests see them: every job a
// queue receives lands as one complete file in that queue's folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vantrel::wintest {

inline constexpr const char* kQueue58 = "Vantrel_Receipt_58";
inline constexpr const char* kQueue80 = "Vantrel_Receipt_80";

// VANTREL_CAPTURE_DIR (a Windows path, e.g. Z:\...\capture); empty when unset.
std::filesystem::path capture_dir();

// The finished job files of a queue now.
std::set<std::string> captured_files(const std::string& queue);

// Waits until a job file not in `before` holds exactly `expected`. Answers the empty text on
// success, else what arrived instead (names, sizes and the first differing byte).
std::string wait_for_capture(const std::string& queue, const std::set<std::string>& before,
                             const std::vector<std::uint8_t>& expected,
                             std::chrono::seconds timeout = std::chrono::seconds(30));

}  // namespace vantrel::wintest
