#include "engine/sqlite.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

namespace tavro::sqlite {

SqliteError error_from_code(int code) { return SqliteError{code, sqlite3_errstr(code)}; }

namespace {

// The connection's own message is the more precise one when it belongs to this code.
SqliteError connection_error(sqlite3* handle, int code) {
  if (handle == nullptr) return error_from_code(code);
  const int extended = sqlite3_extended_errcode(handle);
  if ((extended & 0xFF) == (code & 0xFF)) return SqliteError{extended, sqlite3_errmsg(handle)};
  return error_from_code(code);
}

}  // namespace

Result<Database, SqliteError> Database::open(const std::filesystem::path& path, int flags) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  Database database(handle);
  if (handle != nullptr) sqlite3_extended_result_codes(handle, 1);
  if (rc != SQLITE_OK) {
    if (handle == nullptr) return fail(error_from_code(rc));
    return fail(SqliteError{sqlite3_extended_errcode(handle), sqlite3_errmsg(handle)});
  }
  TAVRO_TRY(database.set_busy_timeout(kBusyTimeout));
  return database;
}

Database::~Database() {
  if (handle_ != nullptr) sqlite3_close_v2(handle_);
}

Database::Database(Database&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) sqlite3_close_v2(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SqliteError Database::error(int code) const { return connection_error(handle_, code); }

Result<void, SqliteError> Database::set_busy_timeout(std::chrono::milliseconds timeout) {
  const auto ms = timeout.count() > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                    : static_cast<int>(timeout.count());
  const int rc = sqlite3_busy_timeout(handle_, ms);
  if (rc != SQLITE_OK) return fail(error(rc));
  return {};
}

Result<void, SqliteError> Database::exec(const std::string& sql) {
  const int rc = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(error(rc));
  return {};
}

Result<Statement, SqliteError> Database::prepare(std::string_view sql) {
  sqlite3_stmt* handle = nullptr;
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return fail(error_from_code(SQLITE_TOOBIG));
  }
  const int rc = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &handle, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(handle);
    return fail(error(rc));
  }
  if (handle == nullptr) return fail(SqliteError{SQLITE_MISUSE, "empty statement"});
  return Statement(handle);
}

std::int64_t Database::changes() const { return sqlite3_changes64(handle_); }

bool Database::in_transaction() const { return handle_ != nullptr && sqlite3_get_autocommit(handle_) == 0; }

Result<void, SqliteError> Database::close() {
  if (handle_ == nullptr) return {};
  const int rc = sqlite3_close(handle_);
  if (rc != SQLITE_OK) return fail(error(rc));
  handle_ = nullptr;
  return {};
}

Statement::~Statement() {
  if (handle_ != nullptr) sqlite3_finalize(handle_);
}

Statement::Statement(Statement&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) sqlite3_finalize(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Result<void, SqliteError> Statement::check(int code) const {
  if (code == SQLITE_OK) return {};
  return fail(connection_error(sqlite3_db_handle(handle_), code));
}

Result<void, SqliteError> Statement::bind_text(int index, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return fail(error_from_code(SQLITE_TOOBIG));
  }
  return check(sqlite3_bind_text(handle_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

Result<void, SqliteError> Statement::bind_int64(int index, std::int64_t value) {
  return check(sqlite3_bind_int64(handle_, index, value));
}

Result<void, SqliteError> Statement::bind_null(int index) { return check(sqlite3_bind_null(handle_, index)); }

Result<bool, SqliteError> Statement::step() {
  const int rc = sqlite3_step(handle_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(connection_error(sqlite3_db_handle(handle_), rc));
}

Result<void, SqliteError> Statement::reset() { return check(sqlite3_reset(handle_)); }

int Statement::column_count() const { return sqlite3_column_count(handle_); }

bool Statement::column_is_null(int column) const { return sqlite3_column_type(handle_, column) == SQLITE_NULL; }

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(handle_, column); }

std::string Statement::column_text(int column) const {
  const auto* text = sqlite3_column_text(handle_, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(handle_, column)));
}

Statement::ValueType Statement::column_type(int column) const {
  switch (sqlite3_column_type(handle_, column)) {
    case SQLITE_INTEGER:
      return ValueType::Integer;
    case SQLITE_FLOAT:
      return ValueType::Real;
    case SQLITE_TEXT:
      return ValueType::Text;
    case SQLITE_BLOB:
      return ValueType::Blob;
    default:
      return ValueType::Null;
  }
}

double Statement::column_double(int column) const { return sqlite3_column_double(handle_, column); }

std::string Statement::column_blob(int column) const {
  const void* blob = sqlite3_column_blob(handle_, column);
  if (blob == nullptr) return {};
  return std::string(static_cast<const char*>(blob), static_cast<std::size_t>(sqlite3_column_bytes(handle_, column)));
}

}  // namespace tavro::sqlite
