// The counters every plan and backup carries: what a session-history migration
// scanned and changed. A connection preview starts from the zero form and sets
// `changed_files`; the history migration fills all five.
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

// The zero form: the five counters, each the unsigned integer 0.
inline Json empty_migration_stats() { return to_json(MigrationStats{}); }

}  // namespace tavro::engine
