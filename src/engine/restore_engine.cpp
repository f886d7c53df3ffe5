#include "engine/restore_engine.h"

#include "core/ids.h"
#include "core/local_error.h"
#include "core/path_components.h"
#include "core/unicode.h"
#include "engine/backup_access.h"
#include "engine/connection_plan.h"
#include "engine/home_lock.h"
#include "engine/leftover_temporaries.h"
#include "engine/restore_phases.h"
#include "formats/agent_home.h"

namespace tavro::engine {
namespace {

bool is_restorable_status(std::string_view status) {
  return status == backup_status::kApplying || status == backup_status::kCompleted ||
         status == backup_status::kRestoreRequired;
}

std::vector<std::filesystem::path> entry_paths(const Manifest& manifest) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : manifest.files) paths.push_back(entry.path);
  return paths;
}

// Phase 2: answers the conflict, or (confirmed with its token) keeps the user's
// versions in the snapshot and lets the writing go on.
Result<std::optional<RestoreConflict>> review_conflicts(const Manifest& manifest,
                                                        const std::filesystem::path& backup_dir,
                                                        const std::vector<restore::Conflict>& conflicts,
                                                        const RestoreReview& review, const ApplySeams& seams) {
  auto text = to_pretty_json(restore::conflict_document(manifest, conflicts));
  if (!text) return fail(local_error("backup_failed", text.error()));
  const std::string token = sha256_hex(*text);
  TAVRO_ASSIGN(const std::filesystem::path validated, formats::validate_data_dir_path(backup_dir));
  const std::filesystem::path snapshot = validated / (std::string(kSnapshotPrefix) + token);
  if (review.conflict_token != token) {
    RestoreConflict conflict{manifest.backup_id, {}, snapshot, token};
    for (const auto& item : conflicts) conflict.files.push_back(restore::relative_path_text(manifest, *item.entry));
    return std::optional<RestoreConflict>(std::move(conflict));
  }
  TAVRO_TRY(restore::write_snapshot(manifest, validated, snapshot, conflicts, *text, seams));
  return std::optional<RestoreConflict>();
}

}  // namespace

Json RestoreResult::to_json() const {
  return Json{{"backupId", backup_id}, {"restartRequired", true}, {"restored", true}, {"stats", stats}};
}

Json RestoreConflict::to_json() const {
  return Json{{"conflict", Json{{"backupId", backup_id},
                                {"files", files},
                                {"snapshotPath", unicode::path_text(snapshot_path)},
                                {"token", token}}},
              {"restored", false}};
}

Json to_json(const RestoreAnswer& answer) {
  return std::visit([](const auto& value) { return value.to_json(); }, answer);
}

Result<std::optional<RestoreConflict>> restore_backup(const AgentSteps& steps, const std::filesystem::path& backup_dir,
                                                      const Manifest& manifest, const RestoreReview& review,
                                                      const ApplySeams& seams) {
  const bool review_active = review.review_conflicts && manifest.kind == kConnectionPlanKind;
  TAVRO_ASSIGN(const restore::Inspection inspection,
               restore::inspect(steps, backup_dir, manifest, review_active, seams));
  if (review_active && !inspection.conflicts.empty()) {
    TAVRO_ASSIGN(auto conflict, review_conflicts(manifest, backup_dir, inspection.conflicts, review, seams));
    if (conflict) return conflict;
  }
  TAVRO_TRY(restore::put_back(backup_dir, manifest, inspection.actions, seams));
  return std::optional<RestoreConflict>();
}

Result<RestoreAnswer> prepare_restore(const EngineContext& context, const std::filesystem::path& backup_dir,
                                      Manifest manifest, const RestoreReview& review) {
  if (manifest.restored) return RestoreAnswer(RestoreResult{manifest.backup_id, manifest.stats});
  if (!is_restorable_status(manifest.status)) {
    return fail(local_error("backup_not_restorable", "Backup has no committed changes"));
  }
  for (const auto& entry : manifest.files) TAVRO_TRY(check_backup_target(entry.path, manifest.home));
  const std::vector<std::filesystem::path> targets = entry_paths(manifest);
  TAVRO_TRY(check_agent_not_running(context.running_agents, manifest.home, targets));
  TAVRO_ASSIGN(const auto agent_locks, context.agent_steps.lock_targets(manifest.agent_id, targets));
  remove_leftover_temporaries(parent_directories(targets));

  TAVRO_ASSIGN(auto conflict, restore_backup(context.agent_steps, backup_dir, manifest, review, context.engine.seams));
  if (conflict) return RestoreAnswer(std::move(*conflict));

  manifest.restored = true;
  manifest.status = backup_status::kRestored;
  TAVRO_TRY(reach_step(context.engine.seams, "manifest: restored"));
  TAVRO_TRY(write_manifest(backup_dir, manifest));
  return RestoreAnswer(RestoreResult{manifest.backup_id, manifest.stats});
}

Result<Json> restore_backup_command(const EngineContext& context, std::string_view backup_id,
                                    const std::filesystem::path& data_dir) {
  TAVRO_ASSIGN(const auto writer, context.engine.write_lock.lock());
  TAVRO_ASSIGN(const OpenedBackup first, open_backup(backup_id, data_dir, context.roots));
  return restore_after_first_read(context, first, backup_id, data_dir);
}

Result<Json> restore_after_first_read(const EngineContext& context, const OpenedBackup& first,
                                      std::string_view backup_id, const std::filesystem::path& data_dir) {
  TAVRO_ASSIGN(const HomeLock home_lock, lock_home(first.manifest.home, data_dir, context.roots));
  // Read again under the home lock: another process may have changed it meanwhile.
  TAVRO_ASSIGN(OpenedBackup second, open_backup(backup_id, data_dir, context.roots));
  if (!same_path_components(first.manifest.home, second.manifest.home)) {
    return fail(local_error("connection_changed", "Backup home changed"));
  }
  TAVRO_ASSIGN(const RestoreAnswer answer,
               prepare_restore(context, second.directory, std::move(second.manifest), RestoreReview{}));
  return to_json(answer);
}

}  // namespace tavro::engine
