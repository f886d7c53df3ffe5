/*
 * Checks the non-blocking try_lock_file and the waiting lock_file_exclusive against rivals in this
 * process and in others, and the probe that finds which of several files another process has open.
 * A lock lasts as long as its LockedFile: assigning an empty one over it or leaving its scope
 * frees it. The rivals outside are real child processes that hold a lock or an open file while
 * they sleep, until their HeldChild leaves its scope.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/command_runner.h"
#include "platform/open_file_probe.h"
#include "support/held_child.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tavro::platform {
namespace {

using testing::HeldChild;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The lock has to belong to the open file and not to the process: POSIX record locks from fcntl
// never conflict within one process, so with them the second attempt would succeed.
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
    // The shell opens the file as descriptor 9 and locks that. exec then turns the shell into
    // sleep in the same process, so the descriptor and its lock stay until the child ends.
    // "locked" is printed only if flock succeeded.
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

  // A missing parent directory is not created, and the reason is Open rather than Busy, so a
  // caller can tell it from a lock that someone else holds.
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
  // The child is still asleep at this point. An flock lock stays until every copy of its
  // descriptor is closed, so one inherited copy would make this attempt fail.
  EXPECT_TRUE(try_lock_file(path));
}

TEST(OpenFileProbe, FindsTheFirstFileThatAnotherProcessHoldsOpen) {
  TempDir tmp;
  write_file(tmp / "a", "a");
  write_file(tmp / "b", "b");
  // The first two paths do not exist, one of them not even its directory; the probe has to pass
  // over them without an error.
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
    // The result is the position in the list as given, missing paths included: "b" is at 3, after
    // two missing ones and "a", which nobody holds.
    EXPECT_EQ(*found, std::optional<std::size_t>(3));
    // The same file under another name (a hard link) is the same file.
    std::filesystem::create_hard_link(tmp / "b", tmp / "b-again");
    const std::vector<std::filesystem::path> other_name{tmp / "b-again"};
    EXPECT_EQ(*first_file_open_elsewhere(other_name), std::optional<std::size_t>(0));
  }
  EXPECT_FALSE(first_file_open_elsewhere(paths)->has_value());
}

// Whether another process could take the lock right now (util-linux flock, non-blocking).
bool another_process_can_lock(const std::filesystem::path& path) {
  ProcessCommand command;
  command.program = "/usr/bin/flock";
  // With --no-fork, flock becomes /bin/true once it has the lock, and the lock ends with that
  // program. With --nonblock it fails at once if the lock is held, so a successful run means that
  // the lock was free.
  command.arguments = {"--nonblock", "--no-fork", path.string(), "/bin/true"};
  return run_command_with_timeout(command, kQueryRunLimits).ok();
}

using testing::permissions_of;

TEST(BlockingFileLock, HeldAgainstOtherProcessesUntilTheObjectGoes) {
  TempDir dir;
  const auto path = dir / "session.lock";
  {
    auto lock = lock_file_exclusive(path, 0600);
    ASSERT_TRUE(lock.ok());
    EXPECT_TRUE(lock->is_locked());
    EXPECT_FALSE(another_process_can_lock(path));
    // Moving must hand the lock over without a gap; the check after it would succeed in locking if
    // the move had released anything.
    LockedFile moved = std::move(*lock);  // still one holder
    EXPECT_FALSE(another_process_can_lock(path));
  }
  EXPECT_TRUE(another_process_can_lock(path));
}

TEST(BlockingFileLock, CreatedPrivateWhenMissingAndNeverTruncated) {
  TempDir dir;
  const auto fresh = dir / "fresh.lock";
  ASSERT_TRUE(lock_file_exclusive(fresh, 0600).ok());
  EXPECT_EQ(permissions_of(fresh), 0600u);
  EXPECT_EQ(read_file(fresh), "");

  const auto existing = dir / "existing.lock";
  write_file(existing, "kept");
  // The mode matters only when the file is created; here the file exists, and its content must
  // survive the opening.
  ASSERT_TRUE(lock_file_exclusive(existing, 0600).ok());
  EXPECT_EQ(read_file(existing), "kept");
}

TEST(BlockingFileLock, ALinkInItsPlaceIsRefused) {
  TempDir dir;
  write_file(dir / "target", "");
  std::filesystem::create_symlink(dir / "target", dir / "link.lock");
  auto lock = lock_file_exclusive(dir / "link.lock", 0600);
  ASSERT_FALSE(lock.ok());
  // ELOOP is what open reports for a link as the last path component under O_NOFOLLOW; the target
  // exists, so following the link would have succeeded.
  EXPECT_EQ(lock.error().code.value(), ELOOP);
  EXPECT_FALSE(lock_file_exclusive(dir / "missing" / "x.lock", 0600).ok());
}

TEST(BlockingFileLock, ASecondHolderInTheSameProcessWaitsForTheFirst) {
  TempDir dir;
  const auto path = dir / "session.lock";
  auto first = lock_file_exclusive(path, 0600);
  ASSERT_TRUE(first.ok());
  std::atomic<bool> second_held{false};
  std::thread second([&] {
    auto lock = lock_file_exclusive(path, 0600);
    second_held = lock.ok();
  });
  // Holds at whatever point the thread has reached, since the flag is set only after its lock call
  // returns; no sleep is needed here.
  EXPECT_FALSE(second_held.load());  // cannot have it while the first is held
  *first = LockedFile();             // released
  // The release above has to come before this join: the thread waits for the lock, so joining
  // first would never return.
  second.join();
  EXPECT_TRUE(second_held.load());
}

}  // namespace
}  // namespace tavro::platform
