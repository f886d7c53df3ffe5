// Counting, in one Codex state database, the thread rows of the plan's
// sessions whose provider the migration rewrites. The count is the very
// condition of the apply's update, so it is the number of rows the apply must
// change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/local_error.h"
#include "core/result.h"
#include "engine/sqlite.h"

namespace tavro::engine {

struct StateDatabaseScan {
  std::string hash;                 // the database with its log, before the scan
  std::vector<std::string> tables;  // those with rows to change: "threads", then "local_thread_catalog"
  std::uint64_t rows = 0;
};

// Refuses a database with neither thread table, or one whose table lacks `id`
// or `model_provider` ("unsupported_schema: ..."); "plan_stale: Database changed
// during scan" when its hash moved meanwhile.
Result<StateDatabaseScan> scan_state_database(const std::filesystem::path& path,
                                              std::span<const std::string> session_ids);

// Column 1 (the name) of every row of a prepared PRAGMA table_info statement.
Result<std::vector<std::string>, SqliteError> collect_column_names(sqlite::Statement& table_info);

}  // namespace tavro::engine
