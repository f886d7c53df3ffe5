// Putting a backup's files back. Before anything is written every backup copy is
// verified and every target compared with what the apply left there; a target the
// user changed since is merged by the agent's own step where it can undo only the
// program's keys, and is otherwise a conflict: an error, or under review an
// answer listing the files with a token that a second request brings back to
// confirm, whereupon the user's current versions are kept in a snapshot inside
// the backup before the copies go back. Nothing is written until every check of
// the inspection has passed, so a refused restore or a conflict changes nothing.
//
// Callers hold the engine's write lock and the home lock: restore_backup_command
// takes both; disconnect holds them across its restores; the apply's roll-back
// runs under the apply's. Nothing here takes the home lock a second time (a
// second handle of this process would be refused as if it were another process).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "engine/agent_steps.h"
#include "engine/apply_seams.h"
#include "engine/backup_access.h"
#include "engine/backup_manifest.h"
#include "engine/engine_context.h"

namespace tavro::engine {

struct RestoreReview {
  bool review_conflicts = false;
  std::optional<std::string> conflict_token;
};

// {"backupId", "restartRequired": true, "restored": true, "stats"}.
struct RestoreResult {
  std::string backup_id;
  Json stats;
  Json to_json() const;
};

// {"conflict": {"backupId", "files", "snapshotPath", "token"}, "restored": false}.
struct RestoreConflict {
  std::string backup_id;
  std::vector<std::string> files;  // paths relative to the home, in manifest order
  std::filesystem::path snapshot_path;
  std::string token;
  Json to_json() const;
};

using RestoreAnswer = std::variant<RestoreResult, RestoreConflict>;
Json to_json(const RestoreAnswer& answer);

inline constexpr std::string_view kSnapshotPrefix = "before-disconnect-";

// The handler of connection_restore and history_restore: under the write lock and
// the home lock of the backup's home, puts the backup back without review.
Result<Json> restore_backup_command(const EngineContext& context, std::string_view backup_id,
                                    const std::filesystem::path& data_dir);

// The command's work after its first read of the backup: takes the home lock of
// that read's home, reads the backup again and refuses it with
// "connection_changed: Backup home changed" when its home moved meanwhile.
Result<Json> restore_after_first_read(const EngineContext& context, const OpenedBackup& first,
                                      std::string_view backup_id, const std::filesystem::path& data_dir);

// The checks around a restore and the manifest update: a restored backup answers
// at once; only "applying", "completed" and "restore_required" are restorable;
// targets must be contained and not open elsewhere; the agent's locks are held.
// On success the manifest is written as "restored". A conflict leaves it as it was.
Result<RestoreAnswer> prepare_restore(const EngineContext& context, const std::filesystem::path& backup_dir,
                                      Manifest manifest, const RestoreReview& review);

// The restore proper, without the manifest update. Nothing when everything is
// back; a conflict only under active review (review requested and a connection
// backup). The apply's roll-back calls this directly, without review. `seams`
// names every step of the three phases (see ApplySeams).
Result<std::optional<RestoreConflict>> restore_backup(const AgentSteps& steps, const std::filesystem::path& backup_dir,
                                                      const Manifest& manifest, const RestoreReview& review,
                                                      const ApplySeams& seams = {});

}  // namespace tavro::engine
