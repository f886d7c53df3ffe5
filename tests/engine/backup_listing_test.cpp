/*
 * Checks the listing that list_backups builds from the manifests under the data directory and its
 * sibling root. The fixture writes a real backup folder and returns the JSON row expected for it,
 * so the tests compare whole rows and not single fields. Rows come newest first, a backup id
 * appears once, and a folder that cannot be read is passed over without failing the call.
 */
#include "engine/backup_listing.h"

#include <gtest/gtest.h>

#include "core/ids.h"
#include "engine/backup_access.h"
#include "support/hand_made_backup.h"

namespace tavro::engine {
namespace {

using testing::TempDir;
using testing::write_file;

const BackupRootSettings kRoots{testing::kTestIdentifier, testing::kTestPreviousIdentifier};

// Members are initialised in the order declared, so `tmp` must stay first: the two paths are built
// from it. `previous` is not created here; it appears when a test adds a backup to it.
struct Roots {
  TempDir tmp;
  std::filesystem::path data_dir = tmp / "data" / testing::kTestIdentifier;
  std::filesystem::path previous = tmp / "data" / testing::kTestPreviousIdentifier;

  Roots() { std::filesystem::create_directories(data_dir); }

  // A backup of the given id and creation time in `root`.
  Json add(const std::filesystem::path& root, const std::string& created_at, std::string id = new_uuid_v4(),
           std::string status = "completed") {
    Manifest manifest;
    manifest.backup_id = id;
    manifest.plan_id = new_uuid_v4();
    manifest.kind = "connection";
    manifest.home = tmp / "home";
    manifest.created_at = created_at;
    manifest.agent_id = "kimi-code";
    manifest.status = status;
    // Derived from the status, so the two fields of the manifest and of the expected row cannot
    // disagree.
    manifest.restored = status == "restored";
    // Two identical entries are enough, because the row reports their number and not their
    // content.
    manifest.files.resize(2, BackupEntry{tmp / "home" / "a", "file-0.backup", {}, {}, false, false, "applied", {}});
    manifest.stats = Json{{"changedFiles", 2}};
    const auto dir = root / "native-backups" / id;
    std::filesystem::create_directories(dir);
    // An ASSERT would not compile here, since it returns without a value from a function that must
    // return Json.
    EXPECT_TRUE(write_manifest(dir, manifest));
    return Json{
        {"agentId", "kimi-code"},          {"backupId", id},       {"createdAt", created_at},       {"filesCount", 2},
        {"home", (tmp / "home").string()}, {"kind", "connection"}, {"restored", manifest.restored}, {"status", status}};
  }
  Result<Json> list() { return list_backups(data_dir, kRoots); }
};

TEST(BackupListing, NoBackupsListNothing) {
  Roots r;
  // The data directory has no native-backups folder yet; that gives an empty list and not an
  // error.
  EXPECT_EQ(*r.list(), Json::array());
}

TEST(BackupListing, ListsBothRootsNewestFirstAndEqualTimesInTheOrderFound) {
  Roots r;
  const Json old = r.add(r.data_dir, "2026-01-01T10:00:00+00:00");
  const Json newest = r.add(r.previous, "2026-03-01T10:00:00.5+00:00");
  const Json restored = r.add(r.data_dir, "2026-02-01T10:00:00+00:00", new_uuid_v4(), "restored");
  const Json tie_here = r.add(r.data_dir, "2026-01-15T00:00:00+00:00");
  // Equal times keep the order in which the roots are searched, the data directory first. The tie
  // is set across two roots because the order of entries within one directory is unspecified.
  const Json tie_previous = r.add(r.previous, "2026-01-15T00:00:00+00:00");
  auto listed = r.list();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 5u);
  EXPECT_EQ((*listed)[0], newest);
  EXPECT_EQ((*listed)[1], restored);
  EXPECT_EQ((*listed)[2], tie_here);
  EXPECT_EQ((*listed)[3], tie_previous);
  EXPECT_EQ((*listed)[4], old);
}

TEST(BackupListing, PassesOverWhatIsNotAReadableBackup) {
  Roots r;
  const Json good = r.add(r.data_dir, "2026-01-01T10:00:00+00:00");
  std::filesystem::create_directories(r.data_dir / "native-backups" / "not-a-uuid");
  write_file(r.data_dir / "native-backups" / "not-a-uuid" / "manifest.json", "{}");
  const auto corrupt = r.data_dir / "native-backups" / new_uuid_v4();
  std::filesystem::create_directories(corrupt);
  write_file(corrupt / "manifest.json", "{\"version\": 1");
  std::filesystem::create_directories(r.data_dir / "native-backups" / new_uuid_v4());  // no manifest
  // A manifest that names another backup than its folder.
  const std::string id = new_uuid_v4();
  // Dated later than the good backup, so it would head the list if the mismatch between id and
  // folder went unnoticed.
  r.add(r.data_dir, "2026-05-01T00:00:00+00:00", id);
  std::filesystem::rename(r.data_dir / "native-backups" / id, r.data_dir / "native-backups" / new_uuid_v4());
  EXPECT_EQ(*r.list(), Json::array({good}));
}

TEST(BackupListing, TheSameBackupInBothRootsIsListedOnceFromTheDataDirectory) {
  Roots r;
  const std::string id = new_uuid_v4();
  const Json here = r.add(r.data_dir, "2026-01-01T10:00:00+00:00", id);
  // The copy in the previous root is newer on purpose: the root decides which copy is listed, not
  // the date.
  r.add(r.previous, "2026-09-01T10:00:00+00:00", id);
  EXPECT_EQ(*r.list(), Json::array({here}));
}

TEST(BackupListing, ADataDirectoryNamedElsewhereIsTheOnlyRoot) {
  Roots r;
  const auto elsewhere = r.tmp / "chosen";
  std::filesystem::create_directories(elsewhere);
  const Json mine = r.add(elsewhere, "2026-01-01T10:00:00+00:00");
  // A real sibling of `elsewhere` that holds a backup, so the data directory's name is the only
  // reason it is left out.
  r.add(r.tmp / testing::kTestPreviousIdentifier, "2026-01-02T10:00:00+00:00");
  EXPECT_EQ(*list_backups(elsewhere, kRoots), Json::array({mine}));
}

}  // namespace
}  // namespace tavro::engine
