// One capture queue of the private cupsd (tests/support/cups/private-cupsd): every job's bytes
// land as DIR/<queue>/<job-id>.prn once complete. Reads the jobs that arrived since the last
// look, in job order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace vantrel::e2e {

using Bytes = std::vector<std::uint8_t>;

class CaptureDir {
 public:
  CaptureDir(const std::filesystem::path& capture_root, const std::string& queue)
      : dir_(capture_root / queue) {
    seen_ = jobs();
  }

  std::size_t pending() const {
    std::size_t n = 0;
    for (const auto& p : jobs()) n += seen_.count(p) ? 0 : 1;
    return n;
  }

  // The new jobs' bytes in job order; they count as seen afterwards.
  std::vector<Bytes> take() {
    std::vector<std::filesystem::path> fresh;
    for (const auto& p : jobs())
      if (!seen_.count(p)) fresh.push_back(p);
    std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) {
      return std::stol(a.stem().string()) < std::stol(b.stem().string());
    });
    std::vector<Bytes> out;
    for (const auto& p : fresh) {
      seen_.insert(p);
      std::ifstream in(p, std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }

 private:
  std::set<std::filesystem::path> jobs() const {
    std::set<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec))
      if (e.path().extension() == ".prn") out.insert(e.path());
    return out;
  }

  std::filesystem::path dir_;
  std::set<std::filesystem::path> seen_;
};

}  // namespace vantrel::e2e
