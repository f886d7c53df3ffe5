// A thin owner of SQLite connections and statements. Every connection reports
// extended result codes and has an explicit busy timeout (SQLite has none by
// default); statements take positional parameters (?1, ?2, ...) only, so no outside
// text ever becomes part of a statement.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/local_error.h"
#include "core/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tavro::sqlite {

inline constexpr std::chrono::milliseconds kBusyTimeout{1000};

class Statement;

class Database {
 public:
  // `flags` are SQLite's open flags; the path bytes are handed over as they are.
  static Result<Database, SqliteError> open(const std::filesystem::path& path, int flags);

  Database() = default;
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool is_open() const { return handle_ != nullptr; }
  Result<void, SqliteError> set_busy_timeout(std::chrono::milliseconds timeout);
  // Runs statements that take no parameters and return no rows the caller needs.
  Result<void, SqliteError> exec(const std::string& sql);
  Result<Statement, SqliteError> prepare(std::string_view sql);
  // Rows changed by the last finished INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  // True while a transaction is open (the connection is not in autocommit mode).
  bool in_transaction() const;
  // Closes now; a failure leaves the connection to be closed when it is dropped.
  Result<void, SqliteError> close();

  SqliteError error(int code) const;

 private:
  explicit Database(sqlite3* handle) : handle_(handle) {}
  sqlite3* handle_ = nullptr;
};

class Statement {
 public:
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, as ?1 is the first.
  Result<void, SqliteError> bind_text(int index, std::string_view text);
  Result<void, SqliteError> bind_int64(int index, std::int64_t value);
  Result<void, SqliteError> bind_null(int index);
  // True when a row is ready, false when the statement is done.
  Result<bool, SqliteError> step();
  Result<void, SqliteError> reset();

  int column_count() const;
  bool column_is_null(int column) const;
  std::int64_t column_int64(int column) const;
  // The column's text (a NULL reads as empty); valid until the next step.
  std::string column_text(int column) const;
  // What the column holds, as SQLite stores it.
  enum class ValueType { Integer, Real, Text, Blob, Null };
  ValueType column_type(int column) const;
  double column_double(int column) const;
  // A blob's bytes (a NULL reads as empty).
  std::string column_blob(int column) const;

 private:
  friend class Database;
  explicit Statement(sqlite3_stmt* handle) : handle_(handle) {}
  Result<void, SqliteError> check(int code) const;
  sqlite3_stmt* handle_ = nullptr;
};

// The text of an SQLite result code, for errors that have no connection to ask.
SqliteError error_from_code(int code);

}  // namespace tavro::sqlite
