// The counters every plan and backup carries: what a session-history migration
// scanned and changed; a connection preview fills only `changed_files`.
#pragma once

#include <cstdint>

#include "core/json.h"

namespace tavro::engine {

struct MigrationStats {
  std::uint64_t scanned_files = 0;
  std::uint64_t candidate_sessions = 0;
  std::uint64_t changed_files = 0;
  std::uint64_t sqlite_rows = 0;
  std::uint64_t skipped_files = 0;

  friend bool operator==(const MigrationStats&, const MigrationStats&) = default;
};

// The JSON object of the five counters, keys in ascending byte order:
// candidateSessions, changedFiles, scannedFiles, skippedFiles, sqliteRows.
Json to_json(const MigrationStats& stats);

}  // namespace tavro::engine
