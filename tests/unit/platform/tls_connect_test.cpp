// Where a TLS connection goes: the "host[:port]" settings of the API and message hosts, read the
// same way by the HTTPS and the WSS client.
#include "platform/tls_connect.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

// When no port is given it is 443. Brackets around an IPv6 address are removed from host but kept
// in written, and written leaves the port out in every case here.
TEST(SplitHostPort, ReadsNamesAddressesAndPorts) {
  struct Case {
    std::string_view authority;
    std::string host, port, written;
  };
  const Case cases[] = {
      {"api.example.com", "api.example.com", "443", "api.example.com"},
      {"127.0.0.1:8443", "127.0.0.1", "8443", "127.0.0.1"},
      {"h:443", "h", "443", "h"},
      {"[::1]", "::1", "443", "[::1]"},
      {"[::1]:9000", "::1", "9000", "[::1]"},
  };
  for (const auto& c : cases) {
    auto peer = split_host_port(c.authority);
    ASSERT_TRUE(peer.ok()) << c.authority;
    EXPECT_EQ(peer->host, c.host) << c.authority;
    EXPECT_EQ(peer->port, c.port) << c.authority;
    EXPECT_EQ(peer->written, c.written) << c.authority;
  }
}

// A missing name before the colon or inside brackets is no_host, a broken bracket is bad_host, and
// an empty, non-digit or signed port is bad_port. An unbracketed IPv6 address reads as no_host,
// and "a:b:443" reads as bad_port.
TEST(SplitHostPort, NamesWhatIsWrong) {
  struct Case {
    std::string_view authority;
    TlsPeerFault fault;
  };
  const Case cases[] = {
      {"", TlsPeerFault::no_host},         {":443", TlsPeerFault::no_host},
      {"[]:443", TlsPeerFault::no_host},   {"[::1", TlsPeerFault::bad_host},
      {"[::1]x", TlsPeerFault::bad_host},  {"[::1]x:1", TlsPeerFault::bad_host},
      {"h:", TlsPeerFault::bad_port},      {"h:44a", TlsPeerFault::bad_port},
      {"[::1]:", TlsPeerFault::bad_port},  {"::1:443", TlsPeerFault::no_host},
      {"a:b:443", TlsPeerFault::bad_port}, {"h:-1", TlsPeerFault::bad_port},
  };
  for (const auto& c : cases) {
    auto peer = split_host_port(c.authority);
    ASSERT_FALSE(peer.ok()) << c.authority;
    EXPECT_EQ(peer.error(), c.fault) << c.authority;
  }
}

// Whole seconds are written in s (30000 ms as "30 s"). 2500 ms is not a whole number of seconds
// and 300 ms is under one, so both stay in ms.
TEST(TlsConnectWords, TimeLimitsInWholeSecondsOrMilliseconds) {
  EXPECT_EQ(describe_limit(30'000ms), "30 s");
  EXPECT_EQ(describe_limit(2'500ms), "2500 ms");
  EXPECT_EQ(describe_limit(300ms), "300 ms");
}

}  // namespace
}  // namespace vantrel::platform
