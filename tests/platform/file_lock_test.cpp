#include "platform/file_lock.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "platform/command_runner.h"
#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Whether another process could take the lock right now (util-linux flock, non-blocking).
bool another_process_can_lock(const std::filesystem::path& path) {
  ProcessCommand command;
  command.program = "/usr/bin/flock";
  command.arguments = {"--nonblock", "--no-fork", path.string(), "/bin/true"};
  return run_command_with_timeout(command, kQueryRunLimits).ok();
}

std::uint32_t permissions_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 0777;
}

TEST(FileLock, HeldAgainstOtherProcessesUntilTheObjectGoes) {
  TempDir dir;
  const auto path = dir / "session.lock";
  {
    auto lock = lock_file_exclusive(path, 0600);
    ASSERT_TRUE(lock.ok());
    EXPECT_TRUE(lock->held());
    EXPECT_FALSE(another_process_can_lock(path));
    FileLock moved = std::move(*lock);  // still one holder
    EXPECT_FALSE(another_process_can_lock(path));
  }
  EXPECT_TRUE(another_process_can_lock(path));
}

TEST(FileLock, CreatedPrivateWhenMissingAndNeverTruncated) {
  TempDir dir;
  const auto fresh = dir / "fresh.lock";
  ASSERT_TRUE(lock_file_exclusive(fresh, 0600).ok());
  EXPECT_EQ(permissions_of(fresh), 0600u);
  EXPECT_EQ(read_file(fresh), "");

  const auto existing = dir / "existing.lock";
  write_file(existing, "kept");
  ASSERT_TRUE(lock_file_exclusive(existing, 0600).ok());
  EXPECT_EQ(read_file(existing), "kept");
}

TEST(FileLock, ALinkInItsPlaceIsRefused) {
  TempDir dir;
  write_file(dir / "target", "");
  std::filesystem::create_symlink(dir / "target", dir / "link.lock");
  auto lock = lock_file_exclusive(dir / "link.lock", 0600);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().code.value(), ELOOP);
  EXPECT_FALSE(lock_file_exclusive(dir / "missing" / "x.lock", 0600).ok());
}

TEST(FileLock, ASecondHolderInTheSameProcessWaitsForTheFirst) {
  TempDir dir;
  const auto path = dir / "session.lock";
  auto first = lock_file_exclusive(path, 0600);
  ASSERT_TRUE(first.ok());
  std::atomic<bool> second_held{false};
  std::thread second([&] {
    auto lock = lock_file_exclusive(path, 0600);
    second_held = lock.ok();
  });
  EXPECT_FALSE(second_held.load());  // cannot have it while the first is held
  *first = FileLock();               // released
  second.join();
  EXPECT_TRUE(second_held.load());
}

}  // namespace
}  // namespace tavro::platform
