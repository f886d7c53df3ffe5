/*
 * Checks that a backup folder and its missing parents can be created, with the folder at mode
 * 0700, and that a system error is reported behind "backup_failed: ".
 */
#include "engine/backup_dirs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavro::engine {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(CreateBackupDirs, MakesPrivateDirectoriesAndReportsABackupFailure) {
  TempDir dir;
  const auto backup = dir / "data" / "native-backups" / "id";
  ASSERT_TRUE(create_backup_dirs(backup));
  struct stat info {};
  ASSERT_EQ(::stat(backup.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A regular file in the parent's place makes the creation fail.
  write_file(dir / "file", "x");
  auto failed = create_backup_dirs(dir / "file" / "backup");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "backup_failed: Not a directory (os error 20)");
}

}  // namespace
}  // namespace tavro::engine
