// The program's two settings: the platform API host and message host, compiled in and
// overridable by environment variables of the same names (VANTREL_API_HOST,
// VANTREL_MESSAGE_HOST). A host may carry a port.
#pragma once

#include "commands/services.h"

namespace vantrel {

PlatformHosts load_platform_hosts();

}  // namespace vantrel
