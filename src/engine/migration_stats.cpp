/*
 * Builds the JSON object of five migration counters, each set to an unsigned 64-bit zero.
 */
#include "engine/migration_stats.h"

#include <cstdint>

namespace tavro {

Json empty_migration_stats() {
  Json stats = Json::object();
  for (const char* key : {"scannedFiles", "candidateSessions", "changedFiles", "sqliteRows", "skippedFiles"}) {
    stats[key] = std::uint64_t{0};
  }
  return stats;
}

}  // namespace tavro
