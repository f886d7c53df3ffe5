#include "engine/database_content.h"

#include <cstring>
#include <vector>

#include "core/ids.h"
#include "engine/open_database.h"

namespace tavro::engine {
namespace {

// Every value goes in with its type and length, so no two contents run together.
void feed(Sha256& hash, char type, std::string_view bytes) {
  const std::string length = std::to_string(bytes.size());
  hash.update(std::string_view(&type, 1));
  hash.update(length);
  hash.update(":");
  hash.update(bytes);
}

void feed_column(Sha256& hash, const sqlite::Statement& statement, int column) {
  using Type = sqlite::Statement::ValueType;
  switch (statement.column_type(column)) {
    case Type::Integer:
      feed(hash, 'i', std::to_string(statement.column_int64(column)));
      return;
    case Type::Real: {
      const double value = statement.column_double(column);
      char bits[sizeof value];
      std::memcpy(bits, &value, sizeof value);
      feed(hash, 'r', std::string_view(bits, sizeof bits));
      return;
    }
    case Type::Text:
      feed(hash, 't', statement.column_text(column));
      return;
    case Type::Blob:
      feed(hash, 'b', statement.column_blob(column));
      return;
    case Type::Null:
      feed(hash, 'n', {});
      return;
  }
}

std::string quoted_name(const std::string& name) {
  std::string quoted = "\"";
  for (const char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace

Result<std::string, SqliteError> database_content_hash(sqlite::Database& database) {
  Sha256 hash;
  TAVRO_ASSIGN(auto version, database.prepare("PRAGMA user_version"));
  TAVRO_ASSIGN(const bool has_version, version.step());
  feed(hash, 'v', has_version ? std::to_string(version.column_int64(0)) : std::string());

  std::vector<std::string> tables;
  TAVRO_ASSIGN(auto schema,
               database.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
  for (;;) {
    TAVRO_ASSIGN(const bool row, schema.step());
    if (!row) break;
    for (int column = 0; column < 4; ++column) feed_column(hash, schema, column);
    // A virtual table's rows live in its shadow tables, which are listed too.
    const std::string sql = schema.column_text(3);
    if (schema.column_text(0) == "table" && !sql.starts_with("CREATE VIRTUAL")) tables.push_back(schema.column_text(1));
  }
  for (const std::string& table : tables) {
    feed(hash, 'T', table);
    TAVRO_ASSIGN(auto rows, database.prepare("SELECT * FROM " + quoted_name(table)));
    for (;;) {
      TAVRO_ASSIGN(const bool row, rows.step());
      if (!row) break;
      feed(hash, 'R', {});
      for (int column = 0; column < rows.column_count(); ++column) feed_column(hash, rows, column);
    }
  }
  return hash.hex_digest();
}

Result<std::string, SqliteError> database_content_hash_of(const std::filesystem::path& path) {
  TAVRO_ASSIGN(sqlite::Database database, open_database(path, DatabaseMode::ReadWrite));
  TAVRO_ASSIGN(std::string hash, database_content_hash(database));
  (void)database.close();
  return hash;
}

}  // namespace tavro::engine
