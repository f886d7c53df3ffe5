#include "engine/open_database.h"

#include <sqlite3.h>

#include "platform/files.h"

namespace tavro {
namespace {

std::filesystem::path wal_path_of(const std::filesystem::path& path) {
  std::filesystem::path wal = path;
  wal += "-wal";
  return wal;
}

bool has_wal_file(const std::filesystem::path& path) {
  auto wal = platform::entry_metadata(wal_path_of(path));
  // Unknown counts as present: the plain read-only open is then the safe one.
  return !wal || wal->has_value();
}

// SQLite creates the "-wal" and "-shm" files beside the database, so both the file
// and its directory must be writable for the read-write open to help.
bool can_write_beside(const std::filesystem::path& path) {
  std::filesystem::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  return platform::is_writable(path) && platform::is_writable(directory);
}

}  // namespace

Result<sqlite::Database, SqliteError> open_database(const std::filesystem::path& path, DatabaseMode mode) {
  if (mode == DatabaseMode::ReadWrite) return sqlite::Database::open(path, SQLITE_OPEN_READWRITE);
  if (has_wal_file(path) || !can_write_beside(path)) return sqlite::Database::open(path, SQLITE_OPEN_READONLY);
  TAVRO_ASSIGN(sqlite::Database database, sqlite::Database::open(path, SQLITE_OPEN_READWRITE));
  TAVRO_TRY(database.exec("PRAGMA query_only=1"));
  return database;
}

}  // namespace tavro
