/*
 * Looks up a key with one probe: the perfect hash names its only possible slot, and a key
 * comparison rejects misses.
 */
#include "shell/asset_table.h"

#include "shell/perfect_hash.h"

namespace vantrel::shell {

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view key) {
  if (table.count == 0) return nullptr;
  const EmbeddedAsset& entry = table.slots[perfect_slot(key, table.displacement, table.count)];
  return entry.key == key ? &entry : nullptr;
}

}  // namespace vantrel::shell
