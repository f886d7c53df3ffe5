// The lock files by which the program and DeepSeek Harness keep each other from
// writing the same configuration file at once: beside every file, the file's
// path with ".lock" appended, holding the owner's process id. A lock exists
// exactly while its file exists. The program creates lock files only where none
// is (create-new), never waits for one, never breaks one, and removes only
// those it created itself; an existing one, whoever left it, makes the
// operation busy until it is gone.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "engine/agent_steps.h"

namespace tavro::agents::dsh {

// <target>.lock, beside the target.
std::filesystem::path dsh_lock_file_path(const std::filesystem::path& target);

// One lock file this process created; dropping the guard removes it (a failure
// to remove it is ignored).
class DshLockGuard {
 public:
  explicit DshLockGuard(std::filesystem::path lock_file) : lock_file_(std::move(lock_file)) {}
  ~DshLockGuard();
  DshLockGuard(DshLockGuard&& other) noexcept;
  DshLockGuard& operator=(DshLockGuard&& other) noexcept;
  DshLockGuard(const DshLockGuard&) = delete;
  DshLockGuard& operator=(const DshLockGuard&) = delete;

  const std::filesystem::path& lock_file() const { return lock_file_; }

 private:
  void release();
  std::filesystem::path lock_file_;  // empty once released or moved from
};

// Locks every target once, in path order (component by component), so that any
// two holders take their common locks in the same order. Missing parent folders
// are created (and stay). At the first failure the locks already taken are
// removed again: "operation_busy: DeepSeek Harness is saving this configuration"
// for an existing lock file, "lock_failed: ..." for a system error.
Result<std::vector<DshLockGuard>> lock_dsh_files(std::span<const std::filesystem::path> targets);

// The change engine's agent lock step for DeepSeek Harness: the lock files over
// `targets` when `agent_id` is exactly "deepseek-harness", held for as long as
// the answer lives; nothing for any other agent (or none).
Result<std::unique_ptr<engine::HeldAgentLocks>> lock_dsh_targets(const std::optional<std::string>& agent_id,
                                                                 std::span<const std::filesystem::path> targets);

}  // namespace tavro::agents::dsh
