// The capture queues of the private cupsd (tests/support/cups/private-cupsd): each job's bytes
// land as VANTREL_CAPTURE_DIR/<queue>/<job-id>.prn once the job is complete.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::test {

inline constexpr const char* kQueue58 = "Vantrel_Receipt_58";
inline constexpr const char* kQueue80 = "Vantrel_Receipt_80";

class CaptureQueue {
 public:
  explicit CaptureQueue(const std::string& queue) {
    const char* base = std::getenv("VANTREL_CAPTURE_DIR");
    dir_ = std::filesystem::path(base ? base : "") / queue;
    seen_ = jobs();
  }

  // The bytes of the next `count` jobs completed since construction (or the last call), in job
  // order; fewer when they do not arrive within the time limit.
  std::vector<std::vector<std::uint8_t>> wait_new(
      std::size_t count, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::filesystem::path> fresh;
    while (true) {
      fresh.clear();
      for (const auto& p : jobs()) {
        if (!seen_.count(p)) fresh.push_back(p);
      }
      if (fresh.size() >= count || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) {
      return std::stol(a.stem().string()) < std::stol(b.stem().string());
    });
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& p : fresh) {
      seen_.insert(p);
      std::ifstream in(p, std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }

  std::set<std::filesystem::path> jobs() const {
    std::set<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) {
      if (e.path().extension() == ".prn") out.insert(e.path());
    }
    return out;
  }

 private:
  std::filesystem::path dir_;
  std::set<std::filesystem::path> seen_;
};

}  // namespace vantrel::test
