#include "engine/restore_phases.h"

#include "core/ids.h"
#include "core/local_error.h"
#include "core/path_components.h"
#include "core/unicode.h"
#include "engine/backup_access.h"
#include "engine/config_read.h"
#include "engine/connection_plan.h"
#include "engine/database_content.h"

namespace tavro::engine::restore {
namespace {

std::string differs_from_applied() {
  return local_error("restore_conflict", "Configuration differs from the applied backup");
}

bool is_conflict(const std::string& error) { return error.starts_with("restore_conflict:"); }

bool entry_counts(const Manifest& manifest, const BackupEntry& entry) {
  if (entry.state == entry_state::kPending || entry.state == entry_state::kApplied) return true;
  return entry.state.empty() && manifest.status == backup_status::kCompleted;
}

// True when the target already holds what its restore would put there: a file
// whose hash is the one it had before the apply (both absent for a file the
// apply created), or a database equal to its copy with no log beside it. A
// restore that stopped part-way leaves such targets behind, and a second attempt
// must pass over them instead of taking them for the user's changes.
bool already_restored(const BackupEntry& entry, const OptionalHash& current) {
  if (!entry.database) return current == entry.before_hash;
  return entry.before_hash && current && *current == sha256_hex(database_hash_text(*entry.before_hash, std::nullopt));
}

// A pending target that still holds the content the backup started from. A
// database whose apply was interrupted before its commit may have been left
// with an empty log beside it, which changes its hash but not its content.
Result<bool> still_source(const BackupEntry& entry, const OptionalHash& current) {
  if (current == entry.source_hash) return true;
  if (!entry.database || !entry.source_hash) return false;
  TAVRO_ASSIGN(const OptionalHash without_log, hash_database_without_empty_log(entry.path));
  return without_log == entry.source_hash;
}

// A database whose files no longer hash as the manifest says, but whose content
// is what this apply's update made of it, or what it was before (a commit cut
// off, a checkpoint after the commit, a recovery by SQLite): the update's own
// doing, which the backup copy undoes. Anything else is somebody else's change.
Result<bool> holds_content_of_this_update(const BackupEntry& entry) {
  if (!entry.after_content_hash) return false;
  auto content = database_content_hash_of(entry.path);
  if (!content) return fail(with_sqlite_error_context("restore_failed", content.error()));
  return *content == *entry.after_content_hash || OptionalHash(*content) == entry.before_content_hash;
}

Status verify_backup_copy(const std::filesystem::path& backup_dir, const BackupEntry& entry) {
  const std::string mismatch = local_error("backup_corrupt", "Backup hash mismatch");
  if (!entry.before_hash) return fail(mismatch);
  TAVRO_ASSIGN(const OptionalHash copy_hash, hash_regular_file(backup_dir / entry.backup_name));
  if (copy_hash != entry.before_hash) return fail(mismatch);
  return {};
}

// A changed file of a completed connection backup: only reformatted JSON, or the
// agent's own step decides.
Result<Action> merge_changed_file(const AgentSteps& steps, const std::filesystem::path& backup_dir,
                                  const Manifest& manifest, const BackupEntry& entry, const OptionalHash& current) {
  TAVRO_ASSIGN(const std::optional<std::string> content, read_config_file(entry.path));
  if (!content) return fail(differs_from_applied());
  if (!current || sha256_hex(*content) != *current) {
    return fail(local_error("connection_changed", "File changed during restore preparation"));
  }
  if (entry.path.extension() == ".json") {
    if (auto parsed = parse_json(*content, {.keep_number_text = true})) {
      auto pretty = to_pretty_json(*parsed);
      if (!pretty) return fail(local_error("restore_failed", pretty.error()));
      if (OptionalHash(sha256_hex(*pretty)) == entry.after_hash) return Action{&entry, current, std::nullopt};
    }
  }
  TAVRO_ASSIGN(MergeOutcome outcome,
               steps.merge_changed_file(ChangedTarget{backup_dir, manifest, entry, current, *content}));
  switch (outcome.kind) {
    case MergeOutcome::Kind::Replace:
      return Action{&entry, current, std::move(outcome.replacement)};
    case MergeOutcome::Kind::RestoreBackupCopy:
      return Action{&entry, current, std::nullopt};
    case MergeOutcome::Kind::CannotMerge:
      break;
  }
  return fail(differs_from_applied());
}

// Decides one entry: nothing to do, an action, a listed conflict, or an error
// that ends the restore.
Status inspect_entry(const AgentSteps& steps, const std::filesystem::path& backup_dir, const Manifest& manifest,
                     const BackupEntry& entry, bool review_active, Inspection& inspection) {
  TAVRO_TRY(check_backup_target(entry.path, manifest.home));
  if (!entry_counts(manifest, entry)) return {};
  TAVRO_ASSIGN(const OptionalHash current, current_hash_of(entry));
  if (entry.state == entry_state::kPending) {
    TAVRO_ASSIGN(const bool untouched, still_source(entry, current));
    if (untouched) return {};
  }
  if (already_restored(entry, current)) return {};
  // A merge that an earlier restore had written before it was cut off.
  if (entry.restored_hash && current == entry.restored_hash) return {};
  if (entry.database && current != entry.after_hash) {
    TAVRO_ASSIGN(const bool ours, holds_content_of_this_update(entry));
    if (ours) {
      // Recognising it may have let SQLite finish its own recovery in the files.
      TAVRO_ASSIGN(const OptionalHash recovered, current_hash_of(entry));
      TAVRO_TRY(verify_backup_copy(backup_dir, entry));
      inspection.actions.push_back(Action{&entry, recovered, std::nullopt});
      return {};
    }
  }
  if (!entry.after_hash) {
    return fail(local_error("recovery_review_required",
                            "Interrupted database state is unknown; snapshot is preserved for manual review"));
  }
  if (entry.existed) TAVRO_TRY(verify_backup_copy(backup_dir, entry));
  if (current == entry.after_hash) {
    inspection.actions.push_back(Action{&entry, current, std::nullopt});
    return {};
  }

  const bool mergeable =
      !entry.database && manifest.kind == kConnectionPlanKind && manifest.status == backup_status::kCompleted;
  Result<Action> outcome = mergeable ? merge_changed_file(steps, backup_dir, manifest, entry, current)
                                     : Result<Action>(fail(differs_from_applied()));
  if (outcome) {
    inspection.actions.push_back(std::move(*outcome));
    return {};
  }
  // Under review only a changed file of a completed connection backup is offered
  // to the user; it then receives its backup copy like an unchanged one.
  if (review_active && mergeable && is_conflict(outcome.error())) {
    inspection.conflicts.push_back(Conflict{&entry, current});
    inspection.actions.push_back(Action{&entry, current, std::nullopt});
    return {};
  }
  return std::move(outcome).failure();
}

Json optional_hash_json(const OptionalHash& hash) { return hash ? Json(*hash) : Json(nullptr); }

}  // namespace

Result<OptionalHash> current_hash_of(const BackupEntry& entry) {
  if (!entry.database) return hash_regular_file(entry.path);
  TAVRO_ASSIGN(std::string hash, hash_database(entry.path));
  return OptionalHash(std::move(hash));
}

Result<Inspection> inspect(const AgentSteps& steps, const std::filesystem::path& backup_dir, const Manifest& manifest,
                           bool review_active, const ApplySeams& seams) {
  Inspection inspection;
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    TAVRO_TRY(reach_step(seams, step_name("restore entry", i, "inspecting")));
    TAVRO_TRY(inspect_entry(steps, backup_dir, manifest, manifest.files[i], review_active, inspection));
  }
  return inspection;
}

std::filesystem::path relative_path(const Manifest& manifest, const BackupEntry& entry) {
  // Every target passed the containment check, so it lies below the home.
  const auto relative = path_below(entry.path, manifest.home);
  return relative ? *relative : entry.path;
}

std::string relative_path_text(const Manifest& manifest, const BackupEntry& entry) {
  return unicode::path_text(relative_path(manifest, entry));
}

Json conflict_document(const Manifest& manifest, const std::vector<Conflict>& conflicts) {
  Json files = Json::array();
  for (const auto& conflict : conflicts) {
    files.push_back(Json{{"afterHash", optional_hash_json(conflict.entry->after_hash)},
                         {"beforeHash", optional_hash_json(conflict.entry->before_hash)},
                         {"currentHash", optional_hash_json(conflict.current_hash)},
                         {"path", relative_path_text(manifest, *conflict.entry)}});
  }
  return Json{{"backupId", manifest.backup_id}, {"files", std::move(files)}};
}

}  // namespace tavro::engine::restore
