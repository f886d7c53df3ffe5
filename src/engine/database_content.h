// What a database holds, apart from how its files happen to lay it out: the
// SHA-256 of its schema and of every row of every table, in the order SQLite
// keeps them. A checkpoint, a rolled-back journal or a log that an interrupted
// commit left behind change the files' hash but not this one, so a restore can
// tell the update the apply made (or the database before it) from a change
// somebody else made since.
#pragma once

#include <filesystem>
#include <string>

#include "core/local_error.h"
#include "core/result.h"
#include "engine/sqlite.h"

namespace tavro::engine {

// The content hash as the connection sees the database (inside its own
// transaction, its own uncommitted changes included).
Result<std::string, SqliteError> database_content_hash(sqlite::Database& database);

// The content hash of the database file as a new connection finds it, once
// SQLite has recovered what an interrupted writer left (a hot journal is rolled
// back, a log's committed frames count). Opened for reading and writing, since
// that recovery may write; a missing database is an error.
Result<std::string, SqliteError> database_content_hash_of(const std::filesystem::path& path);

}  // namespace tavro::engine
