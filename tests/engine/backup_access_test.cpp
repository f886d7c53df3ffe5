/*
 * Covers finding a backup, reading and writing its manifest, and confining the paths a restore may
 * touch. backup_roots turns a data directory into the roots to search, open_backup looks for
 * native-backups/<id> under them, and read_manifest validates what a folder holds. The tests start
 * from a valid backup or directory tree on disk and alter one detail at a time. Expected errors
 * are compared as whole strings, so both the code before the colon and the message are fixed here.
 */
#include "engine/backup_access.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/ids.h"
#include "engine/backup_roots.h"
#include "support/hand_made_backup.h"

namespace tavro::engine {
namespace {

using testing::HandMadeBackup;
using testing::TempDir;
using testing::write_file;

// A data directory must carry the first identifier as its name before the sibling named by the
// second is considered.
const BackupRootSettings kSettings{testing::kTestIdentifier, testing::kTestPreviousIdentifier};

// Folds success and failure into one string, so that a table row can expect either "ok" or an
// exact error.
std::string error_of(const Status& status) { return status ? "ok" : status.error(); }
template <class T>
std::string error_of(const Result<T>& result) {
  return result ? "ok" : result.error();
}

TEST(BackupRoots, TheSiblingOfThePreviousIdentifierCountsOnlyWithItsBackups) {
  TempDir tmp;
  // Resolved first because the temporary directory may itself be reached through a link, which
  // would blur the checks on links and the path comparisons below.
  const auto data_dir = std::filesystem::canonical(tmp.path()) / testing::kTestIdentifier;
  const auto sibling = std::filesystem::canonical(tmp.path()) / testing::kTestPreviousIdentifier;
  std::filesystem::create_directories(data_dir);

  // The data directory counts as a root even before it holds any backups; the sibling has to earn
  // its place with a native-backups directory.
  EXPECT_EQ(*backup_roots(data_dir, kSettings), std::vector<std::filesystem::path>{data_dir});
  std::filesystem::create_directories(sibling);
  EXPECT_EQ(*backup_roots(data_dir, kSettings), std::vector<std::filesystem::path>{data_dir});

  std::filesystem::create_directories(sibling / "native-backups");
  EXPECT_EQ(*backup_roots(data_dir, kSettings), (std::vector<std::filesystem::path>{data_dir, sibling}));
  // A data directory chosen elsewhere, or one named by the identifier in another case, stands alone.
  const auto elsewhere = std::filesystem::canonical(tmp.path()) / "AI.TAVRO.CONNECT";
  // `elsewhere` was never created, so the answer for it rests on its name and not on what is on
  // disk.
  EXPECT_EQ(*backup_roots(elsewhere, kSettings), std::vector<std::filesystem::path>{elsewhere});
  // Appending "" adds a trailing slash, which leaves filename() empty. The identifier must still
  // be recognised, and the data directory is returned in the form it was given.
  EXPECT_EQ(*backup_roots(data_dir / "", kSettings), (std::vector<std::filesystem::path>{data_dir / "", sibling}));

  // The sibling's backups must not be reached through a link.
  std::filesystem::remove_all(sibling / "native-backups");
  std::filesystem::create_directories(tmp / "other");
  // The link leads to an existing directory, so the link itself is the reason for the refusal. The
  // whole call fails; the sibling is not quietly left out.
  std::filesystem::create_directory_symlink(tmp / "other", sibling / "native-backups");
  EXPECT_EQ(error_of(backup_roots(data_dir, kSettings)), "unsafe_path: Symbolic-link directories are not supported");
}

TEST(OpenBackup, FindsTheBackupByItsExactIdInEveryRoot) {
  TempDir tmp;
  HandMadeBackup backup(tmp);
  backup.write();
  auto opened = open_backup(backup.id(), backup.data_dir(), kSettings);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->directory, backup.dir());
  EXPECT_EQ(opened->manifest, backup.manifest());

  // Kept by an older installation: found in the sibling root.
  const auto old_root = backup.data_dir().parent_path() / testing::kTestPreviousIdentifier;
  const std::string old_id = new_uuid_v4();
  Manifest old = backup.manifest();
  // The id inside the manifest has to match the folder's name, or opening would answer
  // "backup_corrupt" instead of finding it.
  old.backup_id = old_id;
  std::filesystem::create_directories(old_root / "native-backups" / old_id);
  ASSERT_TRUE(write_manifest(old_root / "native-backups" / old_id, old));
  auto found = open_backup(old_id, backup.data_dir(), kSettings);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->directory, old_root / "native-backups" / old_id);

  EXPECT_EQ(error_of(open_backup(new_uuid_v4(), backup.data_dir(), kSettings)), "backup_missing: Backup not found");
}

TEST(OpenBackup, IdsAreUuidsInAnyFormButLookedUpAsWritten) {
  TempDir tmp;
  HandMadeBackup backup(tmp);
  backup.write();
  std::string upper = backup.id();
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string simple = backup.id();
  std::erase(simple, '-');
  // These spellings pass the check of the id's form, so the answer is "backup_missing" and not
  // "invalid_input". They are not turned into the canonical form before the lookup.
  for (const std::string& other_form : {upper, simple, "{" + backup.id() + "}", "urn:uuid:" + backup.id()}) {
    EXPECT_EQ(error_of(open_backup(other_form, backup.data_dir(), kSettings)), "backup_missing: Backup not found")
        << other_form;
  }
  // A directory named in another form holds a manifest of the canonical id: no match.
  std::filesystem::create_directories(backup.data_dir() / "native-backups" / upper);
  std::filesystem::copy_file(backup.dir() / "manifest.json",
                             backup.data_dir() / "native-backups" / upper / "manifest.json");
  // The folder is now found, but the id in its manifest is compared letter by letter with the one
  // asked for, and lower case does not equal upper case.
  EXPECT_EQ(error_of(open_backup(upper, backup.data_dir(), kSettings)),
            "backup_corrupt: Backup metadata does not match");

  // Refused by form before any lookup, since some of these would lead to paths that exist. Length
  // alone would not do: "../" plus the id without its first 3 characters is again 36 long, and so
  // is the id with its last character replaced by a dot.
  for (const std::string& not_an_id :
       {std::string("../") + backup.id().substr(3), backup.id() + "/..", std::string("."), std::string(".."),
        backup.id().substr(0, 35) + ".", backup.id() + "/manifest.json", std::string(""), "x" + backup.id()}) {
    EXPECT_EQ(error_of(open_backup(not_an_id, backup.data_dir(), kSettings)),
              "invalid_input: Invalid backup identifier")
        << not_an_id;
  }
}

TEST(ReadManifest, ChecksVersionIdAndBackupNames) {
  TempDir tmp;
  HandMadeBackup backup(tmp);
  backup.add_file("a.json", "old", "new");
  // A backup name must be one plain path component. Comparing it with its own filename() would
  // catch the names with slashes, but "." and ".." equal theirs and need a check of their own. The
  // last row changes nothing and shows that the folder is otherwise readable.
  struct Case {
    std::function<void(Manifest&)> change;
    std::string error;
  } cases[] = {
      {[](Manifest& m) { m.version = 2; }, "backup_corrupt: Backup metadata does not match"},
      {[](Manifest& m) { m.backup_id = new_uuid_v4(); }, "backup_corrupt: Backup metadata does not match"},
      {[](Manifest& m) { m.files[0].backup_name = ".."; }, "unsafe_backup: Invalid backup source"},
      {[](Manifest& m) { m.files[0].backup_name = "."; }, "unsafe_backup: Invalid backup source"},
      {[](Manifest& m) { m.files[0].backup_name = ""; }, "unsafe_backup: Invalid backup source"},
      {[](Manifest& m) { m.files[0].backup_name = "/etc/passwd"; }, "unsafe_backup: Invalid backup source"},
      {[](Manifest& m) { m.files[0].backup_name = "sub/file-0.backup"; }, "unsafe_backup: Invalid backup source"},
      {[](Manifest& m) { m.files[0].backup_name = "../file-0.backup"; }, "unsafe_backup: Invalid backup source"},
      {[](Manifest& m) { m.files[0].backup_name = "file-0.backup/"; }, "unsafe_backup: Invalid backup source"},
      {[](Manifest&) {}, "ok"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row keeps one row's damage out of the next.
    Manifest manifest = backup.manifest();
    c.change(manifest);
    // Writing accepts these values without complaint; the rules are enforced on reading.
    ASSERT_TRUE(write_manifest(backup.dir(), manifest));
    EXPECT_EQ(error_of(read_manifest(backup.id(), backup.dir())), c.error);
  }
  write_file(backup.dir() / "manifest.json", "{\"version\": 1,");
  // The text is 14 characters long, so column 15 is the end of input, where the next member was
  // expected.
  EXPECT_EQ(error_of(read_manifest(backup.id(), backup.dir())), "backup_corrupt: invalid JSON at line 1 column 15");
  std::filesystem::remove(backup.dir() / "manifest.json");
  // The folder still exists, but without a manifest it counts as missing, not as corrupt.
  EXPECT_EQ(error_of(read_manifest(backup.id(), backup.dir())), "backup_missing: Backup not found");
}

TEST(WriteManifest, ReplacesTheWholeFilePrivately) {
  TempDir tmp;
  HandMadeBackup backup(tmp);
  backup.write();
  backup.manifest().status = "restored";
  ASSERT_TRUE(write_manifest(backup.dir(), backup.manifest()));
  EXPECT_EQ(read_manifest(backup.id(), backup.dir())->status, "restored");
  struct stat info {};
  ASSERT_EQ(::stat((backup.dir() / "manifest.json").c_str(), &info), 0);
  // The mask strips the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  for (const auto& entry : std::filesystem::directory_iterator(backup.dir())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tavro-")) << entry.path();
  }
}

TEST(CheckBackupTarget, KeepsTargetsInsideTheirRootAndOffLinks) {
  TempDir tmp;
  const auto root = std::filesystem::canonical(tmp.path()) / "home";
  std::filesystem::create_directories(root / "real");
  std::filesystem::create_directory_symlink(root / "real", root / "linked");
  // The link points at "x", which does not exist. A check that followed links would see nothing
  // there, so the link itself has to be examined.
  std::filesystem::create_symlink(root / "real" / "x", root / "real" / "file-link");
  struct Case {
    std::filesystem::path target;
    std::filesystem::path root;
    std::string error;
  } cases[] = {
      {root / "config.toml", root, "ok"},
      {root / "not" / "there" / "yet.json", root, "ok"},
      {root / "." / "real" / "a", root, "ok"},
      {root, root, "ok"},
      {root / "real" / ".." / "a", root, "unsafe_backup: Backup target escapes its home"},
      {root.parent_path() / "elsewhere", root, "unsafe_backup: Backup target escapes its home"},
      {root.string() + "-sibling/a", root, "unsafe_backup: Backup target escapes its home"},
      {"relative/a", root, "unsafe_backup: Backup target escapes its home"},
      {root / "linked" / "a", root, "unsafe_path: A restore target became a symbolic link"},
      {root / "real" / "file-link", root, "unsafe_path: A restore target became a symbolic link"},
      {root / "linked" / "a", root / "linked", "unsafe_path: Symbolic-link directories are not supported"},
      {tmp / "home" / "a", tmp.path().string() + "/./home", "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(check_backup_target(c.target, c.root)), c.error) << c.target << " in " << c.root;
    // Checked together with others, each answers the same.
    const std::vector<std::filesystem::path> together{c.target, c.target};
    EXPECT_EQ(error_of(check_backup_targets(together, c.root)), c.error) << c.target << " in " << c.root;
  }
  // Of several, the first failure in their order is the answer.
  const std::vector<std::filesystem::path> several{root / "config.toml", root / "linked" / "b", root / ".." / "x"};
  EXPECT_EQ(error_of(check_backup_targets(several, root)), "unsafe_path: A restore target became a symbolic link");
  // Reversed, the path with ".." comes first and its error wins. Each path must therefore be
  // checked in full before the next: testing them all for escapes first would give the wrong
  // answer in the forward order above.
  EXPECT_EQ(error_of(check_backup_targets(std::vector<std::filesystem::path>(several.rbegin(), several.rend()), root)),
            "unsafe_backup: Backup target escapes its home");
}

}  // namespace
}  // namespace tavro::engine
