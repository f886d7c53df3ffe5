// The counters that every plan and backup carries. A connection preview starts
// from the zero form and sets `changedFiles`; the history migration fills all five.
#pragma once

#include "core/json.h"

namespace tavro {

// The five counters, each the unsigned integer 0; as a map they list in the order
// candidateSessions, changedFiles, scannedFiles, skippedFiles, sqliteRows.
Json empty_migration_stats();

}  // namespace tavro
