#include "engine/apply_engine.h"

#include <memory>
#include <vector>

#include "core/local_error.h"
#include "engine/agent_running.h"
#include "engine/backup_access.h"
#include "engine/backup_creation.h"
#include "engine/file_hash.h"
#include "engine/home_lock.h"
#include "engine/leftover_temporaries.h"
#include "engine/plan_execution.h"
#include "engine/previewed_content.h"
#include "engine/restore_engine.h"

namespace tavro::engine {
namespace {

std::vector<std::filesystem::path> plan_targets(const ConnectionPlan& plan) {
  std::vector<std::filesystem::path> targets;
  for (const auto& file : plan.files) targets.push_back(file.path);
  for (const auto& database : plan.databases) targets.push_back(database.path);
  return targets;
}

Json apply_result(const ConnectionPlan& plan, const std::string& backup_id) {
  return Json{{"backupId", backup_id},   {"changedFiles", plan.files.size()},
              {"restartRequired", true}, {"runId", backup_id},
              {"stats", plan.stats},     {"warnings", plan.warnings}};
}

// The agent's own files locked against the agent's own writes; then its home
// checked and the plan checked again now that nobody else writes them.
Result<std::unique_ptr<HeldAgentLocks>> lock_agent_files(const EngineContext& context, const ConnectionPlan& plan,
                                                         const std::vector<std::filesystem::path>& paths) {
  for (const auto& path : paths) TAVRO_TRY(check_backup_target(path, plan.home));
  TAVRO_ASSIGN(std::unique_ptr<HeldAgentLocks> locks, context.agent_steps.lock_targets(plan.agent_id, paths));
  TAVRO_TRY(context.agent_steps.check_home_before_apply(plan.agent_id, plan.home));
  TAVRO_TRY(check_plan_current(context, plan));
  return locks;
}

// Puts the backup of a failed execution back and answers why the apply failed.
std::string roll_back(const EngineContext& context, Backup& backup, const std::string& reason) {
  const ApplySeams& seams = context.engine.seams;
  auto restored = restore_backup(context.agent_steps, backup.directory, backup.manifest, RestoreReview{}, seams);
  const std::string suffix = "; backupId=" + backup.manifest.backup_id;
  if (restored) {
    backup.manifest.status = std::string(backup_status::kRolledBack);
    (void)write_backup_manifest(backup, seams, "rolled back");
    return "operation_rolled_back: " + reason + suffix;
  }
  backup.manifest.status = std::string(backup_status::kRestoreRequired);
  (void)write_backup_manifest(backup, seams, "restore required");
  return "restore_required: " + reason + "; " + restored.error() + suffix;
}

// From the backup to the completed manifest.
Result<Json> back_up_and_write(const EngineContext& context, const ConnectionPlan& plan,
                               const std::filesystem::path& data_dir) {
  const ApplySeams& seams = context.engine.seams;
  TAVRO_ASSIGN(Backup backup, create_backup(plan, data_dir, context.agent_steps, seams));
  // Another program may have changed a source while it was being copied.
  TAVRO_TRY(check_plan_current(context, plan));
  backup.manifest.status = std::string(backup_status::kApplying);
  // From here each target's steps are appended to the manifest's journal.
  TAVRO_TRY(start_backup_journal(backup, seams, "applying"));
  if (Status executed = execute_plan(plan, backup, seams); !executed) {
    return fail(roll_back(context, backup, executed.error()));
  }
  backup.manifest.status = std::string(backup_status::kCompleted);
  TAVRO_TRY(write_backup_manifest(backup, seams, "completed"));
  return apply_result(plan, backup.manifest.backup_id);
}

}  // namespace

Status check_plan_current(const EngineContext& context, const ConnectionPlan& plan) {
  if (plan_age(plan, context.engine.clock.now()) > kPlanLifetime)
    return fail(local_error("plan_expired", "Scan again"));
  const std::vector<std::filesystem::path> targets = plan_targets(plan);
  TAVRO_TRY(check_backup_targets(targets, plan.home));
  TAVRO_TRY(check_agent_not_running(context.running_agents, plan.home, targets));
  for (const auto& file : plan.files) {
    TAVRO_ASSIGN(const bool unchanged, holds_previewed_content(file));
    if (!unchanged) return fail(local_error("plan_stale", "A source file changed; preview again"));
  }
  for (const auto& database : plan.databases) {
    TAVRO_ASSIGN(const std::string current, hash_database(database.path));
    if (current != database.hash) return fail(local_error("plan_stale", "A source database changed; preview again"));
  }
  for (const auto& related : plan.related_files) {
    TAVRO_ASSIGN(const OptionalHash current, hash_regular_file(related.path));
    if (current != related.hash) {
      return fail(local_error("plan_stale", "A related configuration file changed; preview again"));
    }
  }
  return {};
}

Result<Json> apply_plan(const EngineContext& context, std::string_view plan_id, const std::filesystem::path& data_dir) {
  ChangeEngine& engine = context.engine;
  TAVRO_ASSIGN(const auto writer, engine.write_lock.lock());
  {
    TAVRO_ASSIGN(const auto results, engine.result_lock.lock());
    if (const auto stored = results->find(plan_id); stored != results->end()) return Json(stored->second);
  }
  TAVRO_ASSIGN(const auto table, engine.plan_lock.lock());
  const ConnectionPlan* plan = table->find(plan_id);
  if (plan == nullptr) return fail(local_error("plan_missing", "Preview again"));

  TAVRO_ASSIGN(const HomeLock home_lock, lock_home(plan->home, data_dir, context.roots));
  remove_leftover_temporaries(parent_directories(plan_targets(*plan)));
  TAVRO_TRY(check_plan_current(context, *plan));
  if (plan->files.empty() && plan->databases.empty()) return fail(local_error("empty_import", "No changes to apply"));
  std::unique_ptr<HeldAgentLocks> agent_locks;
  if (const auto agent_files = context.agent_steps.apply_lock_targets(*plan); !agent_files.empty()) {
    TAVRO_ASSIGN(agent_locks, lock_agent_files(context, *plan, agent_files));
  }

  TAVRO_ASSIGN(Json answer, back_up_and_write(context, *plan, data_dir));
  table->remove(plan_id);
  // Inside plan_lock; the changes stay applied even when the answer cannot be kept.
  TAVRO_ASSIGN(const auto results, engine.result_lock.lock());
  results->insert_or_assign(std::string(plan_id), answer);
  return answer;
}

}  // namespace tavro::engine
