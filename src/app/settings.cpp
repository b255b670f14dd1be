#include "app/settings.h"

#include <cstdlib>
#include <string>

#ifndef VANTREL_API_HOST_DEFAULT
#error "VANTREL_API_HOST_DEFAULT must be defined by the build"
#endif
#ifndef VANTREL_MESSAGE_HOST_DEFAULT
#error "VANTREL_MESSAGE_HOST_DEFAULT must be defined by the build"
#endif

namespace vantrel {

namespace {

// An empty variable names no host, so it leaves the compiled-in one in place.
std::string setting(const char* name, const char* compiled_in) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string(compiled_in);
}

}  // namespace

PlatformHosts load_platform_hosts() {
  return PlatformHosts{setting("VANTREL_API_HOST", VANTREL_API_HOST_DEFAULT),
                       setting("VANTREL_MESSAGE_HOST", VANTREL_MESSAGE_HOST_DEFAULT)};
}

}  // namespace vantrel
