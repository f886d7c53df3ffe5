/*
 * Connects the engine's apply and restore to this agent's lock, home-patch and merge functions.
 * The two steps that serve only an apply test the agent id themselves and do nothing for another
 * agent, while locking passes the id on.
 */
#include "agents/dsh/dsh_agent_steps.h"

#include "agents/agent_ids.h"
#include "agents/dsh/dsh_files.h"
#include "agents/dsh/dsh_home_patch.h"
#include "agents/dsh/dsh_locks.h"
#include "agents/dsh/dsh_restore.h"

namespace tavro::agents::dsh {

std::vector<std::filesystem::path> DshAgentSteps::apply_lock_targets(const engine::ConnectionPlan& plan) const {
  if (plan.agent_id != kDeepSeekHarness) return {};
  std::vector<std::filesystem::path> paths;
  for (const auto& file : plan.files) paths.push_back(file.path);
  // Locked although it is not written: the check before the apply reads it, and that verdict must
  // hold during the writes.
  paths.push_back(home_patch_path(plan.home));
  for (const auto& related : plan.related_files) paths.push_back(related.path);
  return paths;
}

Result<std::unique_ptr<engine::HeldAgentLocks>> DshAgentSteps::lock_targets(
    const std::optional<std::string>& agent_id, std::span<const std::filesystem::path> targets) const {
  return lock_dsh_targets(agent_id, targets);
}

Status DshAgentSteps::check_home_before_apply(const std::optional<std::string>& agent_id,
                                              const std::filesystem::path& home) const {
  if (agent_id != kDeepSeekHarness) return {};
  return verify_dsh_home_patch(home);
}

Result<engine::MergeOutcome> DshAgentSteps::merge_changed_file(const engine::ChangedTarget& target) const {
  // An empty optional means the target was not claimed; a claimed result is passed on unchanged.
  if (auto claimed = merge_dsh_changed_file(target, gateway_origin_)) return std::move(*claimed);
  return engine::MergeOutcome::cannot_merge();
}

}  // namespace tavro::agents::dsh
