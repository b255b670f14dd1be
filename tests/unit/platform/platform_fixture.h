// What the platform tests share: a sandbox platform with the test CA trusted through
// SSL_CERT_FILE, a run time to drive the command bodies, and a check that no secret reached the
// console (standard output and error are captured for every test).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "logging/logging.h"
#include "runtime/runtime.h"
#include "sandbox/sandbox_platform.h"
#include "support/temp_folder.h"

namespace vantrel::platform::testing {

template <class T>
runtime::Task<std::optional<T>> as_optional(runtime::Task<T> task) {
  co_return co_await std::move(task);
}

// Runs one task on the run time and waits for its value.
template <class T>
T run_task(runtime::Runtime& rt, runtime::Task<T> task) {
  auto future =
      boost::asio::co_spawn(rt.executor(), as_optional(std::move(task)), boost::asio::use_future);
  return std::move(*future.get());
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    certs_ = sandbox::test_certificates();
    ::setenv("SSL_CERT_FILE", (certs_ / "ca.pem").c_str(), 1);
    auto failure = sandbox_.start();
    ASSERT_FALSE(failure) << *failure;
    log_file_ = log_folder_.path() / "platform-test.log";
    logging::uninstall_for_tests();
    ASSERT_TRUE(logging::install(log_file_).ok());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    capturing_ = true;
  }

  void TearDown() override { (void)finish_capture(); }

  // Stops capturing (once) and gives what the test wrote to the console; fails the test when a
  // secret shows up there. The captured text is echoed so the test log stays complete.
  std::string finish_capture() {
    if (!capturing_) return console_;
    capturing_ = false;
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    console_ = out + err;
    if (echo_console_) std::fputs(console_.c_str(), stdout);
    logging::uninstall_for_tests();
    std::string logged = test_support::read_file(log_file_);
    for (const auto& secret : secrets_)
      EXPECT_EQ(logged.find(secret), std::string::npos) << "a secret reached the log";
    for (const auto& secret : secrets_)
      EXPECT_EQ(console_.find(secret), std::string::npos) << "a secret reached the console";
    return console_;
  }

  // Marks a text that must never reach the console (a password, a token).
  void secret(std::string text) { secrets_.push_back(std::move(text)); }

  bool echo_console_ = true;  // off where thousands of calls would flood the test log
  std::filesystem::path certs_;
  sandbox::SandboxPlatform sandbox_{{certs_path() / "server.pem", certs_path() / "server.key"}};
  runtime::Runtime rt_{2, 1};

 private:
  static std::filesystem::path certs_path() { return sandbox::test_certificates(); }
  bool capturing_ = false;
  test_support::TempFolder log_folder_{"vantrel-platform-test"};
  std::filesystem::path log_file_;
  std::string console_;
  std::vector<std::string> secrets_;
};

}  // namespace vantrel::platform::testing
