#include "engine/file_hash.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/ids.h"
#include "engine/open_database.h"
#include "support/temp_dir.h"

namespace tavro {
namespace {

using testing::TempDir;
using testing::write_file;

constexpr const char* kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(HashRegularFile, HashesTheBytesInLowerCaseHex) {
  TempDir dir;
  write_file(dir / "empty", "");
  write_file(dir / "abc", "abc");
  EXPECT_EQ(*hash_regular_file(dir / "empty"), kEmptyHash);
  EXPECT_EQ(*hash_regular_file(dir / "abc"), kAbcHash);
  // More than one 64 KiB chunk, with a part-filled last one.
  const std::string big(3 * kHashChunkBytes + 17, 'z');
  write_file(dir / "big", big);
  EXPECT_EQ(*hash_regular_file(dir / "big"), sha256_hex(big));
}

TEST(HashRegularFile, AbsentOnlyWhenNotFound) {
  TempDir dir;
  write_file(dir / "file", "x");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  std::filesystem::create_symlink("loop", dir / "loop");

  for (const auto& path : {dir / "missing", dir / "missing-dir" / "file", dir / "file" / "below", dir / "dangling"}) {
    auto hash = hash_regular_file(path);
    ASSERT_TRUE(hash) << path << ": " << hash.error();
    EXPECT_FALSE(hash->has_value()) << path;
  }
  // A failure that is not "not found" never reads as absent.
  auto looped = hash_regular_file(dir / "loop" / "file");
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().rfind("read_failed: ", 0), 0u) << looped.error();
  auto too_long = hash_regular_file(dir / std::string(300, 'n'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().rfind("read_failed: File name too long", 0), 0u) << too_long.error();
}

TEST(HashRegularFile, RefusesLinksAndWhatIsNotARegularFile) {
  TempDir dir;
  write_file(dir / "file", "x");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(hash_regular_file(dir / "link").error(), "unsafe_path: Symbolic-link targets are not supported");
  EXPECT_EQ(hash_regular_file(dir / "fifo").error(), "read_failed: Not a regular file");  // never blocks
  EXPECT_EQ(hash_regular_file(dir.path()).error(), "read_failed: Not a regular file");
}

TEST(DatabaseHash, TheHashedTextIsFixedByteForByte) {
  const std::string none = database_hash_text(kAbcHash, std::nullopt);
  EXPECT_EQ(none, std::string(kAbcHash) + "|None");
  EXPECT_EQ(none.size(), 69u);
  const std::string some = database_hash_text(kAbcHash, std::string(kEmptyHash));
  EXPECT_EQ(some, std::string(kAbcHash) + "|Some(\"" + kEmptyHash + "\")");
  EXPECT_EQ(some.size(), 137u);
}

TEST(DatabaseHash, GoldenValuesWithoutAndWithALog) {
  TempDir dir;
  write_file(dir / "state.sqlite", "abc");
  EXPECT_EQ(*hash_database(dir / "state.sqlite"), "c319f086eba337077eece28d8db871ef43f7742e0aa191ef47ef8c7b801d0cd4");
  // An empty log still counts: it is not the same as no log.
  write_file(dir / "state.sqlite-wal", "");
  EXPECT_EQ(*hash_database(dir / "state.sqlite"), "7fcbe1bd55bffe26ac61f8202b513948090702ea89d4da47fd1b6f29da3ca842");
  write_file(dir / "state.sqlite-wal", "wal");
  EXPECT_EQ(*hash_database(dir / "state.sqlite"), "b37b3201e17a5c43f10febae7a11b0aff8616e97c88f7c92ac5eb32a65331871");
}

TEST(DatabaseHash, AMissingDatabaseAndALinkedLogAreErrors) {
  TempDir dir;
  EXPECT_EQ(hash_database(dir / "gone.sqlite").error(), "read_failed: Database disappeared");
  write_file(dir / "db.sqlite", "abc");
  write_file(dir / "elsewhere", "");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "db.sqlite-wal");
  EXPECT_EQ(hash_database(dir / "db.sqlite").error(), "unsafe_path: Symbolic-link targets are not supported");
}

void make_wal_database(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL; CREATE TABLE threads(id TEXT PRIMARY KEY, model_provider TEXT);"
                         "INSERT INTO threads VALUES('a', 'tavro');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_close(db), SQLITE_OK);  // the last close checkpoints and removes the log
}

TEST(DatabaseHash, AWalDatabaseReadAndClosedKeepsItsHash) {
  TempDir dir;
  const auto path = dir / "state_5.sqlite";
  make_wal_database(path);
  ASSERT_FALSE(std::filesystem::exists(dir / "state_5.sqlite-wal"));
  const std::string before = *hash_database(path);
  {
    auto db = open_database(path, DatabaseMode::ReadOnly);
    ASSERT_TRUE(db) << db.error().description();
    auto count = db->prepare("SELECT COUNT(*) FROM threads WHERE id = ?1");
    ASSERT_TRUE(count);
    ASSERT_TRUE(count->bind_text(1, "a"));
    ASSERT_TRUE(*count->step());
    EXPECT_EQ(count->column_int64(0), 1);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "state_5.sqlite-wal"));
  EXPECT_FALSE(std::filesystem::exists(dir / "state_5.sqlite-shm"));
  EXPECT_EQ(*hash_database(path), before);
}

}  // namespace
}  // namespace tavro
