/*
 * Checks that the configuration files are guarded by lock files beside them, where the mere
 * existence of such a file means busy. The first tests call the locking functions directly: order,
 * duplicates, undoing after a failure, and release when the guards go. The later ones run a whole
 * restore, whose agent steps take the locks and note whether they are held while a changed file is
 * merged. Each test works in a temporary home of its own, and most end by listing the lock files
 * left there.
 */
#include "agents/dsh/dsh_locks.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "agents/dsh/dsh_files.h"
#include "core/clock.h"
#include "engine/engine_context.h"
#include "engine/restore_engine.h"
#include "support/hand_made_backup.h"
#include "support/temp_dir.h"

namespace tavro::agents::dsh {
namespace {

using testing::HandMadeBackup;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The one answer for a lock that is already there, whether another owner, a leftover or this same
// process made it.
const std::string kBusy = "operation_busy: DeepSeek Harness is saving this configuration";

// Looks at the entry itself and does not follow links, so a link that points nowhere still counts
// as existing. Plain `exists` would call it missing.
bool entry_exists(const std::filesystem::path& path) {
  return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// The extension is what follows the last dot, so `.credentials.yaml.lock` is found as well. The
// order is that of the directory walk, so callers compare it only with lists of no or one entry.
std::vector<std::filesystem::path> lock_files_below(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() == ".lock") found.push_back(entry.path());
  }
  return found;
}

std::vector<std::filesystem::path> locked_files(const std::vector<DshLockGuard>& guards) {
  std::vector<std::filesystem::path> files;
  for (const auto& guard : guards) files.push_back(guard.lock_file());
  return files;
}

// Four targets give three locks: `./.credentials.yaml` is another spelling of the credential file
// and must not make the call collide with itself.
TEST(DshLocks, EveryTargetIsLockedOnceInPathOrderAndReleasedWithItsGuard) {
  TempDir home;
  const std::vector<std::filesystem::path> targets = {
      profile_patch_path(home.path(), "web"),
      credentials_path(home.path()),
      home_patch_path(home.path()),
      home / "./.credentials.yaml",
  };
  {
    auto guards = lock_dsh_files(targets);
    ASSERT_TRUE(guards) << guards.error();
    // The order is that of the paths, not of the request: after the home folder come `.`, `c` and
    // `p`, which sort in that order.
    EXPECT_EQ(locked_files(*guards), (std::vector<std::filesystem::path>{
                                         home / ".credentials.yaml.lock",
                                         home / "cordis.patch.yml.lock",
                                         home / "profiles/web/cordis.patch.yml.lock",
                                     }));
    // A lock file holds the process id and a newline.
    for (const auto& guard : *guards) EXPECT_EQ(read_file(guard.lock_file()), std::to_string(::getpid()) + "\n");
  }
  // The guards went out of scope with the block above, and that alone removes the lock files.
  EXPECT_EQ(lock_files_below(home.path()), std::vector<std::filesystem::path>{});
  // The folder made for the lock stays; the locked files themselves were never created.
  EXPECT_TRUE(std::filesystem::is_directory(home / "profiles/web"));
  EXPECT_FALSE(entry_exists(profile_patch_path(home.path(), "web")));
}

TEST(DshLocks, AnExistingLockFileIsBusyAndTheLocksAlreadyTakenAreRemoved) {
  TempDir home;
  const auto web = profile_patch_path(home.path(), "web");
  const auto leftover = dsh_lock_file_path(web);
  write_file(leftover, "4242\n");
  // The credential file sorts first, so its lock is taken before the busy one.
  const std::vector<std::filesystem::path> targets = {web, credentials_path(home.path())};
  // The call is all or nothing: one busy target fails it, even though the other could be locked.
  auto guards = lock_dsh_files(targets);
  ASSERT_FALSE(guards);
  EXPECT_EQ(guards.error(), kBusy);
  // Only the foreign lock remains. It must survive with its content, since removing it would break
  // the hold of whoever made it.
  EXPECT_EQ(lock_files_below(home.path()), std::vector<std::filesystem::path>{leftover});
  EXPECT_EQ(read_file(leftover), "4242\n");

  // A link in the lock file's place is an existing lock too; it is not followed.
  std::filesystem::remove(leftover);
  // The target does not exist, so a creation that followed the link would make `nowhere` and take
  // the lock by mistake.
  std::filesystem::create_symlink(home / "nowhere", leftover);
  auto linked = lock_dsh_files(targets);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), kBusy);
  EXPECT_FALSE(entry_exists(home / "nowhere"));

  std::filesystem::remove(leftover);
  // Shows that nothing from the failed calls is left in the way. The guards are a temporary here
  // and release at the end of the statement.
  EXPECT_TRUE(lock_dsh_files(targets));
}

TEST(DshLocks, LockingTheSameFileTwiceInOneCallTakesOneLock) {
  TempDir home;
  const std::vector<std::filesystem::path> targets = {credentials_path(home.path()), credentials_path(home.path())};
  auto guards = lock_dsh_files(targets);
  ASSERT_TRUE(guards) << guards.error();
  EXPECT_EQ(guards->size(), 1u);
  // A second call is refused while the first holds the lock.
  auto again = lock_dsh_files(targets);
  // The refusal holds within one process too, so code that already has the guards must not ask for
  // them again.
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), kBusy);
}

TEST(DshLocks, SystemFailuresAreLockFailures) {
  TempDir home;
  // A bare file name has an empty parent path, so there is no folder to put the lock into. This is
  // refused as a path problem, not as a system failure.
  const std::vector<std::filesystem::path> no_parent = {"cordis.patch.yml"};
  auto orphan = lock_dsh_files(no_parent);
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error(), "unsafe_path: Missing DeepSeek Harness configuration parent");

  // With a file named `profiles`, the folder `profiles/web` cannot be made. The credential file
  // sorts first and is locked by then, so this failure also has to undo a lock.
  write_file(home / "profiles", "a file where a folder belongs");
  const std::vector<std::filesystem::path> blocked = {credentials_path(home.path()),
                                                      profile_patch_path(home.path(), "web")};
  auto parent = lock_dsh_files(blocked);
  ASSERT_FALSE(parent);
  EXPECT_TRUE(parent.error().starts_with("lock_failed: ")) << parent.error();
  EXPECT_EQ(lock_files_below(home.path()), std::vector<std::filesystem::path>{});

  // The name fits by itself, but `.lock` brings it to 252 + 5 = 257 bytes, above the usual limit
  // of 255 for a file name.
  const std::vector<std::filesystem::path> long_name = {home / std::string(252, 'x')};
  auto name = lock_dsh_files(long_name);
  ASSERT_FALSE(name);
  EXPECT_TRUE(name.error().starts_with("lock_failed: ")) << name.error();
}

// The lock is the file, not a descriptor: nothing stays open that a program
// started meanwhile could inherit.
TEST(DshLocks, NoDescriptorStaysOpenOnALockFile) {
  TempDir home;
  const std::vector<std::filesystem::path> targets = {credentials_path(home.path())};
  auto guards = lock_dsh_files(targets);
  ASSERT_TRUE(guards) << guards.error();
  // The links in /proc show resolved paths, so the lock file is resolved as well; otherwise a
  // temporary folder reached through a link would never match.
  const auto lock_file = std::filesystem::canonical(guards->front().lock_file());
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor may be gone between listing and reading, so an entry that cannot be read counts
    // as no match.
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    EXPECT_TRUE(error || target != lock_file) << entry.path();
  }
}

// The id has to match exactly: a trailing space or no id at all takes no lock.
TEST(DshLocks, TheEngineStepLocksOnlyForDeepSeekHarness) {
  TempDir home;
  const std::vector<std::filesystem::path> targets = {credentials_path(home.path())};
  for (const std::optional<std::string>& other :
       {std::optional<std::string>("claude-cli"), std::optional<std::string>("deepseek-harness "),
        std::optional<std::string>()}) {
    auto none = lock_dsh_targets(other, targets);
    ASSERT_TRUE(none) << none.error();
    // Not locking is a success that holds a null pointer, so a caller has to tell it apart from an
    // error.
    EXPECT_EQ(*none, nullptr);
    EXPECT_EQ(lock_files_below(home.path()), std::vector<std::filesystem::path>{});
  }
  auto held = lock_dsh_targets("deepseek-harness", targets);
  ASSERT_TRUE(held) << held.error();
  ASSERT_NE(*held, nullptr);
  EXPECT_TRUE(entry_exists(home / ".credentials.yaml.lock"));
  // Resets the pointer inside the result; destroying the held object is what releases the locks.
  held->reset();
  EXPECT_FALSE(entry_exists(home / ".credentials.yaml.lock"));
}

// The restore engine reaches the locks through its agent steps, as the
// program's steps hand them over.
class DshLockingSteps final : public engine::AgentSteps {
 public:
  std::vector<std::filesystem::path> watched;
  // Mutable because the engine calls the merge step through a const method, and the step has to
  // note what it saw.
  mutable std::vector<bool> held_while_merging;

  Result<std::unique_ptr<engine::HeldAgentLocks>> lock_targets(
      const std::optional<std::string>& agent_id, std::span<const std::filesystem::path> targets) const override {
    return lock_dsh_targets(agent_id, targets);
  }

  // Adds one entry for each watched path per call, then asks for the backup's copy, so the restore
  // goes on without a real merge.
  Result<engine::MergeOutcome> merge_changed_file(const engine::ChangedTarget&) const override {
    for (const auto& path : watched) held_while_merging.push_back(entry_exists(dsh_lock_file_path(path)));
    return engine::MergeOutcome::restore_backup_copy();
  }
};

// The order of the members matters: the backup uses the folder, the engine the clock, and the
// context both the engine and the steps. Moving one up would hand it an object that is not yet
// constructed.
struct DshRestore {
  explicit DshRestore(std::string agent_id = "deepseek-harness") : backup(tmp, "connection", std::move(agent_id)) {}

  TempDir tmp;
  HandMadeBackup backup;
  ManualClock clock;
  engine::ChangeEngine engine{clock};
  DshLockingSteps steps;
  engine::EngineContext context{engine, {testing::kTestIdentifier, testing::kTestPreviousIdentifier}, {}, steps};

  std::filesystem::path web() const { return profile_patch_path(backup.home(), "web"); }
  std::filesystem::path credentials() const { return credentials_path(backup.home()); }
  // Folds success and failure into one string, so a test can compare either with a single
  // expectation.
  std::string restore() {
    auto answer = engine::restore_backup_command(context, backup.id(), backup.data_dir());
    return answer ? "restored" : answer.error();
  }
};

TEST(DshLocks, ARestoreHoldsTheLocksOverEveryFileOfTheBackup) {
  DshRestore r;
  r.backup.add_file("profiles/web/cordis.patch.yml", "- id: logger\n", "- id: logger\n- id: llm-pi-ai\n");
  // No earlier content means the file did not exist before the connection, so restoring has to
  // delete it.
  r.backup.add_file(".credentials.yaml", std::nullopt, "version: 1\n");
  r.backup.write();
  write_file(r.web(), "- id: logger\n- id: llm-pi-ai\n- id: added\n");  // changed since: the merge step is asked
  r.steps.watched = {r.web(), r.credentials()};

  EXPECT_EQ(r.restore(), "restored");
  // Two entries come from one merge call over two watched paths. Only the web patch had changed,
  // yet the credential file was locked at that moment too.
  EXPECT_EQ(r.steps.held_while_merging, (std::vector<bool>{true, true}));
  // The line added later is gone, because the merge step chose the backup's copy.
  EXPECT_EQ(read_file(r.web()), "- id: logger\n");
  EXPECT_FALSE(entry_exists(r.credentials()));
  EXPECT_EQ(lock_files_below(r.backup.home()), std::vector<std::filesystem::path>{});
}

TEST(DshLocks, ALockLeftBehindMakesTheRestoreBusyUntilItIsRemoved) {
  DshRestore r;
  r.backup.add_file("profiles/web/cordis.patch.yml", "- id: logger\n", "- id: llm-pi-ai\n");
  r.backup.add_file(".credentials.yaml", "version: 1\n", "version: 1\nrefs: {TAVRO_DSH_API_KEY: sk}\n");
  r.backup.write();
  const auto leftover = dsh_lock_file_path(r.web());
  // An empty lock file blocks as well; no process id is needed in it.
  write_file(leftover, "");

  // The locks come before any write, so a busy restore leaves the files as they were and can
  // simply be repeated.
  EXPECT_EQ(r.restore(), kBusy);
  EXPECT_EQ(read_file(r.web()), "- id: llm-pi-ai\n");
  EXPECT_EQ(lock_files_below(r.backup.home()), std::vector<std::filesystem::path>{leftover});

  std::filesystem::remove(leftover);
  EXPECT_EQ(r.restore(), "restored");
  EXPECT_EQ(read_file(r.web()), "- id: logger\n");
  EXPECT_EQ(read_file(r.credentials()), "version: 1\n");
  EXPECT_EQ(lock_files_below(r.backup.home()), std::vector<std::filesystem::path>{});
}

TEST(DshLocks, OtherAgentsRestoreWithoutDeepSeekHarnessLocks) {
  DshRestore r("claude-cli");
  r.backup.add_file("settings.json", "{}", "{\"a\": 1}");
  r.backup.write();
  // A lock beside the file would make the other agent's restore busy. Here it has no effect, since
  // the id selects no locking.
  write_file(dsh_lock_file_path(r.backup.home() / "settings.json"), "");
  EXPECT_EQ(r.restore(), "restored");
  EXPECT_EQ(read_file(r.backup.home() / "settings.json"), "{}");
}

}  // namespace
}  // namespace tavro::agents::dsh
