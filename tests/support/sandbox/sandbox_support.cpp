// The parts of the sandbox that need no network: request accessors and the test certificates.
#include <sys/wait.h>

#include <unistd.h>
#include "common/percent_decode.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "sandbox/sandbox_platform.h"
#include "temp_folder.h"

namespace vantrel::sandbox {

// Compares names exactly; the recorded names are lower-cased, so a name with capitals never
// matches. The first matching pair wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (n == name) return v;
  return std::nullopt;
}

// Walks the '&'-separated pairs, decoding each key before comparing; the first match wins. E.g.
// for "a=1&b", "a" gives "1", "b" gives an empty string and "c" gives none.
std::optional<std::string> RecordedRequest::query_param(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    if (percent_decode(pair.substr(0, eq)) == name)
      return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// The environment variable overrides the built-in source directory. Throws when fork or waitpid
// fails or the script exits other than with 0; a failed exec exits with 127.
void make_test_certificates(const std::filesystem::path& dir) {
  const char* source = std::getenv("VANTREL_SOURCE_DIR");
  std::filesystem::path script =
      std::filesystem::path(source ? source : VANTREL_SOURCE_DIR_DEFAULT) / "tests" / "support" /
      "make-test-certs";
  // Started with an argument vector: no shell reads the paths.
  pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/bash", "bash", script.c_str(), dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    throw std::runtime_error("make-test-certs failed for " + dir.string());
}

std::filesystem::path test_certificates() {
  // Removed when the process ends.
  static const test_support::TempFolder folder("vantrel-sandbox-certs");
  static std::once_flag once;
  // call_once runs the script once per process; concurrent callers wait for the first to finish,
  // and a throw lets the next caller try again.
  std::call_once(once, [] { make_test_certificates(folder.path()); });
  return folder.path();
}

}  // namespace vantrel::sandbox
