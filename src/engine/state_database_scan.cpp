#include "engine/state_database_scan.h"

#include <algorithm>

#include "engine/file_hash.h"
#include "engine/open_database.h"

namespace tavro::engine {
namespace {

constexpr const char* kThreadTables[] = {"threads", "local_thread_catalog"};

std::string unsupported(const SqliteError& error) { return with_sqlite_error_context("unsupported_schema", error); }

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

Result<bool> table_exists(sqlite::Database& database, std::string_view table) {
  auto statement = database.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1");
  if (!statement) return fail(unsupported(statement.error()));
  if (auto bound = statement->bind_text(1, table); !bound) return fail(unsupported(bound.error()));
  auto row = statement->step();
  if (!row) return fail(unsupported(row.error()));
  return *row && statement->column_int64(0) != 0;
}

// The table's name is one of the two fixed names; the ids are bound.
Result<std::uint64_t> count_table_rows(sqlite::Database& database, const std::string& table,
                                       std::span<const std::string> session_ids) {
  auto info = database.prepare("PRAGMA table_info(\"" + table + "\")");
  if (!info) return fail(unsupported(info.error()));
  auto columns = collect_column_names(*info);
  if (!columns) return fail(unsupported(columns.error()));
  if (columns->empty() || !contains(*columns, "model_provider") || !contains(*columns, "id")) {
    return fail(local_error("unsupported_schema", table + " has no supported id/model_provider columns"));
  }
  auto count = database.prepare("SELECT COUNT(*) FROM \"" + table +
                                "\" WHERE id = ?2 AND model_provider IS NOT NULL AND TRIM(model_provider) != '' "
                                "AND model_provider != ?1");
  if (!count) return fail(unsupported(count.error()));
  std::uint64_t sum = 0;
  for (const std::string& id : session_ids) {
    auto ran = count->reset();
    if (ran) ran = count->bind_text(1, "openai");
    if (ran) ran = count->bind_text(2, id);
    if (!ran) return fail(unsupported(ran.error()));
    auto row = count->step();
    if (!row) return fail(unsupported(row.error()));
    const std::int64_t rows = *row ? count->column_int64(0) : 0;
    if (rows < 0) return fail(local_error("unsupported_schema", "SQLite returned a negative count"));
    sum += static_cast<std::uint64_t>(rows);
  }
  return sum;
}

Status count_rows(sqlite::Database& database, std::span<const std::string> session_ids, StateDatabaseScan& scan) {
  bool any_table = false;
  for (const std::string table : kThreadTables) {
    TAVRO_ASSIGN(const bool exists, table_exists(database, table));
    if (!exists) continue;
    any_table = true;
    TAVRO_ASSIGN(const std::uint64_t rows, count_table_rows(database, table, session_ids));
    if (rows == 0) continue;
    scan.tables.push_back(table);
    scan.rows += rows;
  }
  if (!any_table) return fail(local_error("unsupported_schema", "Codex state database has no supported thread table"));
  return {};
}

}  // namespace

Result<std::vector<std::string>, SqliteError> collect_column_names(sqlite::Statement& table_info) {
  std::vector<std::string> names;
  for (;;) {
    TAVRO_ASSIGN(const bool row, table_info.step());
    if (!row) return names;
    names.push_back(table_info.column_text(1));
  }
}

Result<StateDatabaseScan> scan_state_database(const std::filesystem::path& path,
                                              std::span<const std::string> session_ids) {
  StateDatabaseScan scan;
  TAVRO_ASSIGN(scan.hash, hash_database(path));
  {
    auto database = open_database(path, DatabaseMode::ReadOnly);
    if (!database) return fail(with_sqlite_error_context("invalid_database", database.error()));
    if (auto timeout = database->set_busy_timeout(sqlite::kBusyTimeout); !timeout) {
      return fail(with_sqlite_error_context("db_busy", timeout.error()));
    }
    TAVRO_TRY(count_rows(*database, session_ids, scan));
  }
  TAVRO_ASSIGN(const std::string after, hash_database(path));
  if (after != scan.hash) return fail(local_error("plan_stale", "Database changed during scan"));
  return scan;
}

}  // namespace tavro::engine
