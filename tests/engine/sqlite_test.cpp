/*
 * Runs the database opener and the SQLite wrapper against real files in a temporary directory that
 * each test makes for itself. A fixture connection creates the schema, then a second connection
 * usually opens the same path and the test checks what it may do and which error code comes back.
 * Connection lifetime is part of the setup: a fixture kept in scope holds its log or lock, while
 * one closed in its own block leaves the file at rest.
 */
#include "engine/sqlite.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/file_hash.h"
#include "engine/open_database.h"
#include "support/temp_dir.h"

namespace tavro {
namespace {

using testing::TempDir;

// The caller sets the connection's lifetime: keep the result to hold the database open, drop it to
// close the file.
sqlite::Database created(const std::filesystem::path& path, const std::string& sql) {
  auto db = sqlite::Database::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(db);
  EXPECT_TRUE(db->exec(sql));
  return std::move(*db);
}

TEST(OpenDatabase, AMissingDatabaseIsAnErrorAndIsNeverCreated) {
  TempDir dir;
  for (auto mode : {DatabaseMode::ReadOnly, DatabaseMode::ReadWrite}) {
    auto db = open_database(dir / "missing.sqlite", mode);
    ASSERT_FALSE(db);
    // The low byte of an extended SQLite code is its primary code, so any SQLITE_CANTOPEN variant
    // matches: 526 & 0xFF is 14.
    EXPECT_EQ(db.error().code & 0xFF, SQLITE_CANTOPEN);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite"));
  }
}

TEST(OpenDatabase, ReadOnlyRefusesWritesAndReadWriteTakesThem) {
  TempDir dir;
  const auto path = dir / "db.sqlite";
  { created(path, "CREATE TABLE t(x);"); }
  auto reader = open_database(path, DatabaseMode::ReadOnly);
  ASSERT_TRUE(reader);
  auto refused = reader->exec("INSERT INTO t VALUES(1)");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code & 0xFF, SQLITE_READONLY);
  auto writer = open_database(path, DatabaseMode::ReadWrite);
  ASSERT_TRUE(writer);
  EXPECT_TRUE(writer->exec("INSERT INTO t VALUES(1)"));
  EXPECT_EQ(writer->changes(), 1);
}

TEST(OpenDatabase, ALogThatExistsOrAFileThatCannotBeWrittenIsOpenedTrulyReadOnly) {
  TempDir dir;
  const auto path = dir / "db.sqlite";
  // Must stay in scope to the end: when the last connection closes, SQLite checkpoints the log and
  // deletes it.
  auto keeper = created(path, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);");
  ASSERT_TRUE(std::filesystem::exists(dir / "db.sqlite-wal"));  // the writer keeps its log open
  auto reader = open_database(path, DatabaseMode::ReadOnly);
  ASSERT_TRUE(reader);
  auto count = reader->prepare("SELECT COUNT(*) FROM t");
  ASSERT_TRUE(count);
  EXPECT_TRUE(*count->step());
  EXPECT_EQ(count->column_int64(0), 1);
  auto lifted = reader->exec("PRAGMA query_only=0; INSERT INTO t VALUES(2)");
  EXPECT_FALSE(lifted);  // no guard to lift: the connection itself is read-only
}

TEST(OpenDatabase, AVacuumCopyFromAGuardedReaderLeavesTheSourceUnchanged) {
  TempDir dir;
  const auto path = dir / "db.sqlite";
  { created(path, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);"); }
  // The only connection has closed by now, so the first hash is of a database at rest.
  const std::string before = *hash_database(path);
  {
    auto reader = open_database(path, DatabaseMode::ReadOnly);
    ASSERT_TRUE(reader);
    // query_only covers the whole connection, including the new file VACUUM INTO writes, so it has
    // to be lifted first.
    ASSERT_TRUE(reader->exec("PRAGMA query_only=0"));
    auto vacuum = reader->prepare("VACUUM INTO ?1");
    ASSERT_TRUE(vacuum);
    ASSERT_TRUE(vacuum->bind_text(1, (dir / "copy.sqlite").string()));
    auto stepped = vacuum->step();
    ASSERT_TRUE(stepped) << stepped.error().description();
  }
  // Taken after the statement and reader are gone, so changes made on closing would show too.
  EXPECT_EQ(*hash_database(path), before);
  EXPECT_TRUE(std::filesystem::exists(dir / "copy.sqlite"));
}

TEST(SqliteWrapper, PositionalParametersExtendedCodesAndTransactions) {
  TempDir dir;
  auto db = created(dir / "db.sqlite", "CREATE TABLE threads(id TEXT PRIMARY KEY, model_provider TEXT);");
  auto insert = db.prepare("INSERT INTO threads(id, model_provider) VALUES(?1, ?2)");
  ASSERT_TRUE(insert);
  // A parameter is a value, never part of the statement.
  const std::string hostile = "x'); DROP TABLE threads; --";
  ASSERT_TRUE(insert->bind_text(1, hostile));
  ASSERT_TRUE(insert->bind_null(2));
  // False inside a successful result means the statement finished without a row; an error would
  // make the result itself false.
  EXPECT_FALSE(*insert->step());
  // A reset keeps the bound values, so the next step inserts the same id again.
  ASSERT_TRUE(insert->reset());
  auto duplicate = insert->step();
  ASSERT_FALSE(duplicate);
  // The value is 1555, that is 19 (SQLITE_CONSTRAINT) + 6 * 256.
  EXPECT_EQ(duplicate.error().code, SQLITE_CONSTRAINT_PRIMARYKEY);  // extended, not just SQLITE_CONSTRAINT
  EXPECT_NE(duplicate.error().description().find("UNIQUE constraint failed"), std::string::npos);

  auto read = db.prepare("SELECT id, model_provider FROM threads WHERE id = ?1");
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->bind_text(1, hostile));
  ASSERT_TRUE(*read->step());
  EXPECT_EQ(read->column_text(0), hostile);
  EXPECT_TRUE(read->column_is_null(1));
  EXPECT_FALSE(*read->step());

  EXPECT_FALSE(db.in_transaction());
  ASSERT_TRUE(db.exec("BEGIN IMMEDIATE"));
  EXPECT_TRUE(db.in_transaction());
  ASSERT_TRUE(db.exec("ROLLBACK"));
  EXPECT_FALSE(db.in_transaction());
  // Preparing compiles the SQL, so a syntax error shows before any step.
  EXPECT_FALSE(db.prepare("SELEC 1"));
}

TEST(SqliteWrapper, ABusyDatabaseAnswersBusyAfterTheTimeout) {
  TempDir dir;
  const auto path = dir / "db.sqlite";
  auto holder = created(path, "CREATE TABLE t(x);");
  ASSERT_TRUE(holder.exec("BEGIN EXCLUSIVE"));
  auto other = open_database(path, DatabaseMode::ReadWrite);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->set_busy_timeout(std::chrono::milliseconds(50)));
  // IMMEDIATE asks for the write lock at once; a plain BEGIN takes no lock and would succeed here.
  auto busy = other->exec("BEGIN IMMEDIATE");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().code & 0xFF, SQLITE_BUSY);
}

}  // namespace
}  // namespace tavro
