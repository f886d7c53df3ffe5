// Disconnecting WorkBuddy from a models.json that the user edited after the
// connection: only what the connection wrote is taken back out (its entries, with
// the user's earlier entries of those models back in their places, and its edits
// of `availableModels`); the user's own later entries and settings stay. The
// connection's own entries may have had their capability values changed or their
// mark removed; any other edit of them is a conflict.
//
// Three documents take part: P, the file before the connection (the backup copy);
// A, the exact text the apply wrote (`workbuddy-applied.json` in the backup); and
// C, the file now.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "agents/workbuddy/workbuddy_models.h"
#include "core/json.h"
#include "core/result.h"
#include "engine/agent_steps.h"

namespace tavro::agents::workbuddy {

// The exact new content of models.json, kept beside the backup's copies so that
// the restore can tell the program's entries from the user's.
inline constexpr std::string_view kWorkBuddyAppliedName = "workbuddy-applied.json";

inline constexpr std::string_view kRestoreConflict =
    "restore_conflict: WorkBuddy model settings changed after connection";

// Restore (the backup copy as it is), Replace (the current file without the
// connection's changes) or an error. `previous` is the backup copy (nothing when
// the file did not exist), `expected_hash` what the apply wrote. A missing applied
// snapshot is rebuilt from P and C's entries and, when it hashes right, kept in
// the backup directory; nothing else is written.
Result<engine::MergeOutcome> restore_workbuddy_models(const std::filesystem::path& backup_dir,
                                                      const std::optional<std::string>& previous,
                                                      const std::string& current, const std::string& expected_hash,
                                                      const WorkBuddyOwner& owner);

// Takes the connection's entries out of C's model list and puts P's entries of
// the same models back at their positions.
Status remove_workbuddy_models(const Json& previous, const Json& applied, Json& current, const WorkBuddyOwner& owner);

// Undoes the connection's edits of C's `availableModels`, keeping the user's own.
void merge_available_models(const Json& previous, const Json& applied, Json& current);

// True for models.json in the home of a WorkBuddy backup: the changed file that
// the WorkBuddy step decides.
bool is_workbuddy_models_target(const engine::ChangedTarget& target);

// The restore engine's step for that file.
Result<engine::MergeOutcome> restore_workbuddy_target(const engine::ChangedTarget& target, const WorkBuddyOwner& owner);

}  // namespace tavro::agents::workbuddy
