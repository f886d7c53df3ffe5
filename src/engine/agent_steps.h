// What an apply, a restore and a disconnect need of the agent whose files they
// change, which the engine cannot know itself: the agent's own file locks that
// must be held while its files are written or put back (and which files those
// are for an apply), its check of its home just before an apply writes, the
// copies of new content that its restore reads later, how to undo only the
// program's own keys in a file the user changed after the apply (so the user's
// later edits survive), and which agents share backups. The agents implement it,
// one implementation per family; the shell hands the program's steps to the
// engine. The engine's default knows no agent: nothing to lock or keep, nothing
// can be merged, and no agent has a connection scope.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "engine/backup_manifest.h"
#include "engine/connection_plan.h"
#include "engine/file_hash.h"

namespace tavro::engine {

// What a step makes of a changed file.
struct MergeOutcome {
  enum class Kind {
    CannotMerge,        // a conflict: "restore_conflict: Configuration differs from the applied backup"
    RestoreBackupCopy,  // the difference is harmless: the backup copy goes back as it is
    Replace,            // `replacement` is written instead of the backup copy
  };
  Kind kind = Kind::CannotMerge;
  std::string replacement;

  static MergeOutcome cannot_merge() { return {}; }
  static MergeOutcome restore_backup_copy() { return {Kind::RestoreBackupCopy, {}}; }
  static MergeOutcome replace(std::string bytes) { return {Kind::Replace, std::move(bytes)}; }
};

// A file entry of a completed connection backup whose target no longer hashes to
// what the apply wrote (and not merely reformatted JSON).
struct ChangedTarget {
  const std::filesystem::path& backup_dir;  // where the copies are; a step may keep files of its own there
  const Manifest& manifest;                 // its home, agent id, kind and status
  const BackupEntry& entry;
  const OptionalHash& current_hash;    // the target's hash as the restore read it
  const std::string& current_content;  // the target's bytes, which hash to current_hash
};

// Locks an agent holds on its own files; released when dropped.
class HeldAgentLocks {
 public:
  virtual ~HeldAgentLocks() = default;
};

class AgentSteps {
 public:
  virtual ~AgentSteps() = default;

  // The files an apply of the plan holds the agent's own locks over (the plan's
  // files and whatever else the agent writes beside them); nothing when the
  // agent has no locks of its own. Each must lie in the plan's home.
  virtual std::vector<std::filesystem::path> apply_lock_targets(const ConnectionPlan& plan) const;

  // Takes the agent's own locks over `targets` (a restore: every entry path of
  // the backup; an apply: its apply_lock_targets) for as long as the answer is
  // held; nothing when the agent has none. Its error ends the restore before
  // anything is looked at, or the apply before its backup.
  virtual Result<std::unique_ptr<HeldAgentLocks>> lock_targets(const std::optional<std::string>& agent_id,
                                                               std::span<const std::filesystem::path> targets) const;

  // Checks what the agent reads besides the plan's files just before an apply of
  // its plan writes (under the apply's locks, with the agent's own locks held);
  // nothing to check when the agent has nothing. Its error ends the apply before
  // the backup is made.
  virtual Status check_home_before_apply(const std::optional<std::string>& agent_id,
                                         const std::filesystem::path& home) const;

  // The name under which the backup keeps the exact new content of the change
  // beside its copies, for the agent's restore to tell its own entries from the
  // user's; nothing when the agent keeps none. Only a change written whole is
  // asked.
  virtual std::optional<std::string> applied_copy_name(const ConnectionPlan& plan, const FileChange& change) const;

  // Decides a changed target. An error text that begins with "restore_conflict:"
  // is a conflict (under review it is listed for the user to confirm); any other
  // error ends the restore.
  virtual Result<MergeOutcome> merge_changed_file(const ChangedTarget& target) const;

  // The name that the agent's connection backups share with those of other
  // agents (a disconnect puts back every backup of the scope); nothing for an id
  // the program does not know.
  virtual std::optional<std::string_view> connection_scope(std::string_view agent_id) const;
};

// The steps of no agent.
const AgentSteps& no_agent_steps();

// The entry's backup copy as read by the bounded configuration read (nothing
// when it is missing); steps read the state before the apply through it.
Result<std::optional<std::string>> read_backup_copy(const std::filesystem::path& backup_dir, const BackupEntry& entry);

}  // namespace tavro::engine
