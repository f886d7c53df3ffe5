#include "platform/file_lock.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/open_file_probe.h"
#include "support/held_child.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tavro::platform {
namespace {

using testing::HeldChild;
using testing::TempDir;
using testing::write_file;

TEST(FileLock, ASecondHandleInThisProcessIsRefusedUntilTheFirstCloses) {
  TempDir tmp;
  const auto path = tmp / "a.lock";
  auto first = try_lock_file(path);
  ASSERT_TRUE(first);
  auto second = try_lock_file(path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().reason, LockFailure::Reason::Busy);
  *first = LockedFile();
  EXPECT_TRUE(try_lock_file(path));
}

TEST(FileLock, ALockHeldByAnotherProcessIsRefused) {
  TempDir tmp;
  const auto path = tmp / "b.lock";
  {
    const auto holder = HeldChild::shell("exec 9>\"$1\" && flock -x -n 9 && echo locked && exec sleep 600", {path});
    ASSERT_EQ(holder.first_line(), "locked");
    auto refused = try_lock_file(path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().reason, LockFailure::Reason::Busy);
  }
  EXPECT_TRUE(try_lock_file(path));
}

TEST(FileLock, TheLockFileIsCreatedPrivatelyAndNeverTruncated) {
  TempDir tmp;
  write_file(tmp / "kept.lock", "content");
  ASSERT_TRUE(try_lock_file(tmp / "kept.lock"));
  EXPECT_EQ(testing::read_file(tmp / "kept.lock"), "content");
  ASSERT_TRUE(try_lock_file(tmp / "new.lock"));
  EXPECT_EQ(std::filesystem::status(tmp / "new.lock").permissions(), std::filesystem::perms(0600));

  auto missing_dir = try_lock_file(tmp / "missing" / "x.lock");
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ(missing_dir.error().reason, LockFailure::Reason::Open);
}

// A child started by a plain posix_spawn (no descriptor closing of its own) must
// not inherit the lock: once our handle closes, the lock is free again.
TEST(FileLock, TheLockNeverReachesAChild) {
  TempDir tmp;
  const auto path = tmp / "c.lock";
  auto lock = try_lock_file(path);
  ASSERT_TRUE(lock);
  const auto child = HeldChild::shell("echo started && exec sleep 600");
  *lock = LockedFile();
  EXPECT_TRUE(try_lock_file(path));
}

TEST(OpenFileProbe, FindsTheFirstFileThatAnotherProcessHoldsOpen) {
  TempDir tmp;
  write_file(tmp / "a", "a");
  write_file(tmp / "b", "b");
  const std::vector<std::filesystem::path> paths{tmp / "missing", tmp / "dir-missing" / "x", tmp / "a", tmp / "b"};
  auto none = first_file_open_elsewhere(paths);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  {
    // Held open by this process: not another process.
    const int own = ::open((tmp / "a").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(first_file_open_elsewhere(paths)->has_value());
    ::close(own);
  }
  {
    const auto holder = HeldChild::shell("exec 3<\"$1\" && echo open && exec sleep 600", {tmp / "b"});
    auto found = first_file_open_elsewhere(paths);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, std::optional<std::size_t>(3));
    // The same file under another name (a hard link) is the same file.
    std::filesystem::create_hard_link(tmp / "b", tmp / "b-again");
    const std::vector<std::filesystem::path> other_name{tmp / "b-again"};
    EXPECT_EQ(*first_file_open_elsewhere(other_name), std::optional<std::size_t>(0));
  }
  EXPECT_FALSE(first_file_open_elsewhere(paths)->has_value());
}

}  // namespace
}  // namespace tavro::platform
