#include "engine/home_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/ids.h"
#include "engine/agent_running.h"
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
      : base(std::filesystem::canonical(tmp.path())), data_dir(base / "ai.tavro.connect"),
        old_dir(base / "ai.tavro.desktop"), home(base / "home") {
    std::filesystem::create_directories(data_dir);
    std::filesystem::create_directories(home);
  }
  std::filesystem::path base, data_dir, old_dir, home;
};

TEST(HomeLock, TheLockFileIsNamedByTheHomesText) {
  const std::string name = home_lock_file_name("/home/u/.codex");
  EXPECT_EQ(name, sha256_hex("/home/u/.codex") + ".lock");
  EXPECT_EQ(name.size(), 64u + 5u);
  EXPECT_EQ(home_lock_file_name("/home/u/.codex"), name);
  EXPECT_NE(home_lock_file_name("/home/u/./.codex"), name);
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
  first = fail(std::string("released"));
  EXPECT_TRUE(lock_home(roots.home, roots.data_dir, kSettings));
}

TEST(HomeLock, AHomeLockedByAnotherProcessIsRefused) {
  TempDir tmp;
  const Roots roots(tmp);
  std::filesystem::create_directories(roots.data_dir / "native-locks");
  const auto lock_file = roots.data_dir / "native-locks" / home_lock_file_name(roots.home);
  {
    const auto holder = HeldChild::shell("exec 9>\"$1\" && flock -x -n 9 && echo locked && exec sleep 600",
                                         {lock_file.string()});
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
    EXPECT_TRUE(lock_home_dir(roots.home, roots.data_dir));
  }
}

TEST(HomeLock, LockDirectoryTroubleIsReported) {
  TempDir tmp;
  const Roots roots(tmp);
  testing::write_file(roots.data_dir / "native-locks", "a file in the way");
  EXPECT_TRUE(lock_home(roots.home, roots.data_dir, kSettings).error().starts_with("backup_failed: "));
  std::filesystem::remove(roots.data_dir / "native-locks");
  std::filesystem::create_directories(roots.data_dir / "native-locks" / home_lock_file_name(roots.home));
  EXPECT_TRUE(lock_home(roots.home, roots.data_dir, kSettings).error().starts_with("lock_failed: "));
}

// A probe whose Codex answers are fixed; counts how often Codex was asked.
struct FixedProbe {
  std::optional<std::filesystem::path> codex_home;
  std::optional<std::uint32_t> count;
  int asked = 0;
  AgentRunningProbe probe() {
    return AgentRunningProbe{[this] { return codex_home; },
                             [this] {
                               ++asked;
                               return count;
                             }};
  }
};

std::string check(const AgentRunningProbe& probe, const std::filesystem::path& home,
                  const std::vector<std::filesystem::path>& targets = {}) {
  auto status = check_agent_not_running(probe, home, targets);
  return status ? "ok" : status.error();
}

TEST(AgentRunning, CodexIsAskedAboutOnlyForItsDefaultDirectory) {
  FixedProbe fixed{std::filesystem::path("/home/u/.codex"), 0};
  EXPECT_EQ(check(fixed.probe(), "/home/u/.codex/"), "ok");
  EXPECT_EQ(fixed.asked, 1);
  EXPECT_EQ(check(fixed.probe(), "/home/u/other"), "ok");
  EXPECT_EQ(check(fixed.probe(), "/home/U/.codex"), "ok");
  EXPECT_EQ(fixed.asked, 1);

  struct Case {
    std::optional<std::uint32_t> count;
    std::string answer;
  } cases[] = {
      {0, "ok"},
      {2, "agent_running: Close Codex before changing its default data directory"},
      {std::nullopt, "process_check_failed: Unable to verify Codex processes"},
  };
  for (const auto& c : cases) {
    fixed.count = c.count;
    EXPECT_EQ(check(fixed.probe(), "/home/u/.codex"), c.answer);
  }
  FixedProbe no_user_home{std::nullopt, 5};
  EXPECT_EQ(check(no_user_home.probe(), "/home/u/.codex"), "ok");
  EXPECT_EQ(no_user_home.asked, 0);
}

TEST(AgentRunning, ARunningCodexProcessIsCounted) {
  TempDir tmp;
  // A process whose program is named codex: sleep started under that name.
  std::filesystem::create_symlink("/bin/sleep", tmp / "codex");
  const auto codex = HeldChild::shell("echo started && exec \"$1\" 600", {(tmp / "codex").string()});
  // The shell has said it started; its exec under the new name may still be on its way.
  auto count = count_codex_processes();
  for (int i = 0; i < 200 && count && *count == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = count_codex_processes();
  }
  ASSERT_TRUE(count);
  EXPECT_GE(*count, 1u);
  const auto probe = system_agent_running_probe([&] { return std::optional<std::filesystem::path>(tmp.path()); });
  EXPECT_EQ(check(probe, tmp.path()), "agent_running: Close Codex before changing its default data directory");
}

TEST(AgentRunning, ATargetHeldOpenByAnotherProcessStopsTheChange) {
  TempDir tmp;
  testing::write_file(tmp / "state.sqlite", "db");
  const std::vector<std::filesystem::path> targets{tmp / "absent.json", tmp / "state.sqlite"};
  FixedProbe fixed{std::nullopt, 0};
  EXPECT_EQ(check(fixed.probe(), tmp.path(), targets), "ok");
  const auto holder = HeldChild::shell("exec 3<\"$1\" && echo open && exec sleep 600", {(tmp / "state.sqlite").string()});
  EXPECT_EQ(check(fixed.probe(), tmp.path(), targets),
            "agent_running: Target data files are open; close the owning app and retry");
}

}  // namespace
}  // namespace tavro::engine
