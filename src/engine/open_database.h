// Opening an agent's SQLite database. A missing database is an error, never
// created.
#pragma once

#include <filesystem>

#include "core/local_error.h"
#include "core/result.h"
#include "engine/sqlite.h"

namespace tavro {

enum class DatabaseMode { ReadOnly, ReadWrite };

// Opens the database file at `path`; the connection has a busy timeout of 1 s.
//
// Read-only and the database has no "-wal" file: SQLite's read-only open of a
// write-ahead-log database would leave an empty "-wal" and a "-shm" behind, which
// changes the database's hash (and so every later check would find it changed).
// The connection is then opened read-write, held read-only with PRAGMA
// query_only, so that closing it removes both again; only a file that cannot be
// written is opened truly read-only. A caller that must write elsewhere from such
// a connection (VACUUM INTO a copy) lifts the guard with "PRAGMA query_only=0".
Result<sqlite::Database, SqliteError> open_database(const std::filesystem::path& path, DatabaseMode mode);

}  // namespace tavro
