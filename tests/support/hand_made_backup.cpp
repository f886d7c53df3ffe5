/*
 * Builds a backup and the targets it belongs to. The constructor lays out the directories and
 * starts the manifest. add_file and add_database then each put a copy into the backup directory,
 * change the target below the home and record the hashes around that change. Entries stay in
 * memory until write() saves the manifest, so call it after the last addition or edit.
 */
#include "support/hand_made_backup.h"

#include <sqlite3.h>

#include <stdexcept>

#include "core/ids.h"
#include "engine/backup_access.h"
#include "engine/file_hash.h"
#include "engine/migration_stats.h"

namespace tavro::testing {
namespace {

// Creates first because canonical fails on a path that does not exist; a directory that is already
// there is accepted.
std::filesystem::path made(const std::filesystem::path& path) {
  std::filesystem::create_directories(path);
  return std::filesystem::canonical(path);
}

// The result has two levels, a failure and a success without a value. Both throw here, so an entry
// never gets a missing hash unnoticed.
std::string hash_of(const std::filesystem::path& path) {
  auto hash = hash_regular_file(path);
  if (!hash || !*hash) throw std::runtime_error("cannot hash " + path.string());
  return **hash;
}

std::string database_hash_of(const std::filesystem::path& path) {
  auto hash = hash_database(path);
  if (!hash) throw std::runtime_error(hash.error());
  return *hash;
}

// Closes the handle at the end of the scope, also when a statement on it throws.
struct Connection {
  explicit Connection(const std::filesystem::path& path) {
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + path.string());
  }
  ~Connection() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

}  // namespace

HandMadeBackup::HandMadeBackup(const TempDir& tmp, std::string kind, std::optional<std::string> agent_id) {
  data_dir_ = made(tmp / "data" / kTestIdentifier);
  home_ = made(tmp / "home");
  manifest_.backup_id = new_uuid_v4();
  manifest_.plan_id = new_uuid_v4();
  manifest_.kind = std::move(kind);
  manifest_.home = home_;
  manifest_.created_at = "2026-01-02T03:04:05+00:00";
  manifest_.agent_id = std::move(agent_id);
  manifest_.status = "completed";
  // The stats are fixed here: add_file and add_database do not count into them.
  manifest_.stats = engine::to_json(engine::MigrationStats{0, 0, 1, 0, 0});
  dir_ = made(data_dir_ / "native-backups" / manifest_.backup_id);
}

std::size_t HandMadeBackup::add_file(const std::string& relative, const std::optional<std::string>& before,
                                     const std::string& after, std::string state) {
  engine::BackupEntry entry;
  entry.path = home_ / relative;
  // Files and databases are numbered by separate counters, both from 0.
  entry.backup_name = engine::file_backup_name(files_++);
  // An empty string still counts as a file that existed: it gets an empty copy and a hash. Only
  // nullopt leaves out both.
  if (before) {
    write_file(dir_ / entry.backup_name, *before);
    entry.before_hash = sha256_hex(*before);
  }
  write_file(entry.path, after);
  entry.after_hash = sha256_hex(after);
  entry.existed = before.has_value();
  entry.state = std::move(state);
  entry.source_hash = entry.before_hash;
  // Files come before databases, as the apply orders them.
  const auto at = manifest_.files.begin() + static_cast<std::ptrdiff_t>(files_ - 1);
  // Files go in at their own number: with one file and one database present, the second file lands
  // at index 1 and the database moves to 2. An index from add_database therefore grows by one with
  // each later add_file.
  manifest_.files.insert(at, std::move(entry));
  return files_ - 1;
}

std::size_t HandMadeBackup::add_database(const std::string& relative, const std::string& update_sql,
                                         std::string state) {
  engine::BackupEntry entry;
  entry.path = home_ / relative;
  entry.backup_name = engine::database_backup_name(databases_++);
  // Must be taken before update_sql runs, as it describes the content that the copy is made from.
  entry.source_hash = database_hash_of(entry.path);
  // VACUUM INTO writes a rebuilt database, whose bytes can differ from the source. That is why
  // before_hash is the file hash of the copy, while source_hash and after_hash are database hashes
  // of the target.
  run_sql(entry.path, "VACUUM INTO '" + (dir_ / entry.backup_name).string() + "'");
  entry.before_hash = hash_of(dir_ / entry.backup_name);
  run_sql(entry.path, update_sql);
  entry.after_hash = database_hash_of(entry.path);
  entry.existed = true;
  entry.database = true;
  entry.state = std::move(state);
  manifest_.files.push_back(std::move(entry));
  return manifest_.files.size() - 1;
}

void HandMadeBackup::write() const {
  auto written = engine::write_manifest(dir_, manifest_);
  if (!written) throw std::runtime_error(written.error());
}

// The SQL may hold several statements; the first that fails ends the run, and earlier ones stay in
// effect unless they were in an open transaction.
void run_sql(const std::filesystem::path& database, const std::string& sql) {
  Connection connection(database);
  char* message = nullptr;
  if (sqlite3_exec(connection.db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // The text is copied before sqlite3_free releases SQLite's own buffer.
    const std::string text = message ? message : "sqlite error";
    sqlite3_free(message);
    throw std::runtime_error(text);
  }
}

std::string query_rows(const std::filesystem::path& database, const std::string& sql) {
  Connection connection(database);
  std::string rows;
  // A lambda without captures converts to the C callback that sqlite3_exec takes, so the result
  // string travels through the void pointer.
  auto collect = [](void* out, int count, char** values, char**) {
    auto& text = *static_cast<std::string*>(out);
    // Separators go before a row or column, never after: rows (1, NULL) and (2, a) give "1|NULL",
    // a newline, "2|a".
    if (!text.empty()) text += '\n';
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += '|';
      text += values[i] ? values[i] : "NULL";
    }
    // Any other value would make SQLite abort the query.
    return 0;
  };
  char* message = nullptr;
  if (sqlite3_exec(connection.db, sql.c_str(), collect, &rows, &message) != SQLITE_OK) {
    const std::string text = message ? message : "sqlite error";
    sqlite3_free(message);
    throw std::runtime_error(text);
  }
  return rows;
}

}  // namespace tavro::testing
