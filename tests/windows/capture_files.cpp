/*
 * Finds and checks the print jobs that the capture queues receive. capture_dir reads the root
 * folder from the environment, captured_files lists the ".prn" names in one queue's folder, and
 * wait_for_capture polls that folder until a file missing from an earlier snapshot holds exactly
 * the expected bytes, or the timeout passes. Callers take the snapshot with captured_files before
 * sending a job, so files from earlier jobs are skipped.
 */
#include "capture_files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace vantrel::wintest {

namespace fs = std::filesystem;

fs::path capture_dir() {
  const char* dir = std::getenv("VANTREL_CAPTURE_DIR");
  return dir ? fs::path(dir) : fs::path();
}

std::set<std::string> captured_files(const std::string& queue) {
  std::set<std::string> names;
  std::error_code ec;
  // The error_code overload turns a missing or unreadable folder into an empty listing instead of
  // an exception.
  for (const auto& entry : fs::directory_iterator(capture_dir() / queue, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".prn")) names.insert(name);
  }
  return names;
}

namespace {

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string describe_mismatch(const std::string& name, const std::vector<std::uint8_t>& got,
                              const std::vector<std::uint8_t>& expected) {
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return name + ": " + std::to_string(got.size()) + " bytes (expected " +
         std::to_string(expected.size()) + "), first difference at byte " + std::to_string(at) +
         "; ";
}

}  // namespace

std::string wait_for_capture(const std::string& queue, const std::set<std::string>& before,
                             const std::vector<std::uint8_t>& expected,
                             std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string seen;
  while (true) {
    // Rebuilt on every pass, so the final message describes only the last scan.
    seen.clear();
    for (const std::string& name : captured_files(queue)) {
      if (before.count(name)) continue;
      std::vector<std::uint8_t> got = read_bytes(capture_dir() / queue / name);
      if (got == expected) return {};
      seen += describe_mismatch(name, got, expected);
    }
    // Checked after a scan, so even a zero timeout looks at the folder once.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "no job of " + std::to_string(expected.size()) + " matching bytes reached " + queue +
         (seen.empty() ? std::string(" (no new job at all)") : " (new jobs: " + seen + ")");
}

}  // namespace vantrel::wintest
