// Placeholder until the exact writer lands.
#include "json/json_writer.h"

namespace vantrel {

std::string write_compact(const Json& value) { return value.dump(); }
void write_compact_to(const Json& value, std::string& out) { out += value.dump(); }
std::string write_pretty(const Json& value) { return value.dump(2); }

}  // namespace vantrel
