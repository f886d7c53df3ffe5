#include "engine/migration_stats.h"

namespace tavro::engine {

Json to_json(const MigrationStats& stats) {
  return Json{
      {"candidateSessions", stats.candidate_sessions},
      {"changedFiles", stats.changed_files},
      {"scannedFiles", stats.scanned_files},
      {"skippedFiles", stats.skipped_files},
      {"sqliteRows", stats.sqlite_rows},
  };
}

}  // namespace tavro::engine
