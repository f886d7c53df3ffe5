/*
 * Checks that one holder at a time can change a home, whether the rival is in this process or
 * another. lock_home keeps a lock file, named by a hash of the home's path, under native-locks in
 * the data directory, and under the older installation's directory too when that one is in use.
 * The tests build these directories through Roots, take the lock and then try to take it again
 * from the other side.
 */
#include "engine/home_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/ids.h"
#include "support/held_child.h"
#include "support/temp_dir.h"

namespace tavro::engine {
namespace {

using testing::HeldChild;
using testing::TempDir;

const BackupRootSettings kSettings{"ai.tavro.connect", "ai.tavro.desktop"};
const std::string kBusy = "operation_busy: Another Tavro process is changing this data directory";

struct Roots {
  explicit Roots(const TempDir& tmp)
      : base(std::filesystem::canonical(tmp.path())),
        data_dir(base / "ai.tavro.connect"),
        old_dir(base / "ai.tavro.desktop"),
        home(base / "home") {
    std::filesystem::create_directories(data_dir);
    std::filesystem::create_directories(home);
  }
  // Members are initialised in declaration order, so base has to come first: the other three paths
  // are built from it.
  std::filesystem::path base, data_dir, old_dir, home;
};

TEST(HomeLock, TheLockFileIsNamedByTheHomesText) {
  const std::string name = home_lock_file_name("/home/u/.codex");
  EXPECT_EQ(name, sha256_hex("/home/u/.codex") + ".lock");
  // 64 hex digits of a SHA-256 and the five characters of ".lock".
  EXPECT_EQ(name.size(), 64u + 5u);
  EXPECT_EQ(home_lock_file_name("/home/u/.codex"), name);
  // The path is hashed as text and not resolved, so two spellings of one directory get two lock
  // names.
  EXPECT_NE(home_lock_file_name("/home/u/./.codex"), name);
  // A byte that is not UTF-8 becomes U+FFFD, the bytes EF BF BD, before the hashing.
  EXPECT_EQ(home_lock_file_name("/h/\xFF"), sha256_hex("/h/\xEF\xBF\xBD") + ".lock");
}

TEST(HomeLock, ASecondLockOfTheSameHomeInThisProcessIsRefused) {
  TempDir tmp;
  const Roots roots(tmp);
  auto first = lock_home(roots.home, roots.data_dir, kSettings);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(roots.data_dir / "native-locks" / home_lock_file_name(roots.home)));
  auto second = lock_home(roots.home, roots.data_dir, kSettings);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kBusy);
  // Another home is not in the way.
  EXPECT_TRUE(lock_home(roots.home / "other", roots.data_dir, kSettings));
  // Overwriting the result destroys the lock it held, which is what frees the home.
  first = fail(std::string("released"));
  EXPECT_TRUE(lock_home(roots.home, roots.data_dir, kSettings));
}

TEST(HomeLock, AHomeLockedByAnotherProcessIsRefused) {
  TempDir tmp;
  const Roots roots(tmp);
  std::filesystem::create_directories(roots.data_dir / "native-locks");
  const auto lock_file = roots.data_dir / "native-locks" / home_lock_file_name(roots.home);
  {
    // Descriptor 9 stays open across exec, so sleep goes on holding the lock until the child ends
    // with this block.
    const auto holder =
        HeldChild::shell("exec 9>\"$1\" && flock -x -n 9 && echo locked && exec sleep 600", {lock_file.string()});
    ASSERT_EQ(holder.first_line(), "locked");
    EXPECT_EQ(lock_home(roots.home, roots.data_dir, kSettings).error(), kBusy);
  }
  EXPECT_TRUE(lock_home(roots.home, roots.data_dir, kSettings));
}

TEST(HomeLock, TheHomeIsLockedInTheOlderInstallationsRootToo) {
  TempDir tmp;
  const Roots roots(tmp);
  std::filesystem::create_directories(roots.old_dir / "native-backups");
  auto lock = lock_home(roots.home, roots.data_dir, kSettings);
  ASSERT_TRUE(lock) << lock.error();
  EXPECT_EQ(lock->size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(roots.old_dir / "native-locks" / home_lock_file_name(roots.home)));
  // An older copy of the program that locks only its own root is kept away.
  EXPECT_EQ(lock_home_dir(roots.home, roots.old_dir).error(), kBusy);
  lock = fail(std::string("released"));

  // When the second root is held elsewhere, the first root's lock is given back.
  {
    const auto holder = HeldChild::shell("exec 9>\"$1\" && flock -x -n 9 && echo locked && exec sleep 600",
                                         {(roots.old_dir / "native-locks" / home_lock_file_name(roots.home)).string()});
    EXPECT_EQ(lock_home(roots.home, roots.data_dir, kSettings).error(), kBusy);
    // This has to succeed while the child still holds the other root; a lock left behind in the
    // first root would answer busy.
    EXPECT_TRUE(lock_home_dir(roots.home, roots.data_dir));
  }
}

TEST(HomeLock, LockDirectoryTroubleIsReported) {
  TempDir tmp;
  const Roots roots(tmp);
  testing::write_file(roots.data_dir / "native-locks", "a file in the way");
  EXPECT_TRUE(lock_home(roots.home, roots.data_dir, kSettings).error().starts_with("backup_failed: "));
  std::filesystem::remove(roots.data_dir / "native-locks");
  // Now a directory has the lock file's own name, so native-locks can be used but the lock in it
  // cannot be taken.
  std::filesystem::create_directories(roots.data_dir / "native-locks" / home_lock_file_name(roots.home));
  EXPECT_TRUE(lock_home(roots.home, roots.data_dir, kSettings).error().starts_with("lock_failed: "));
}

}  // namespace
}  // namespace tavro::engine
