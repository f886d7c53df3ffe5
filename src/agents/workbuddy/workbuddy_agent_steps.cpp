/*
 * Restricts both steps to WorkBuddy's own models.json and passes the actual merge, with the stored
 * owner, to restore_workbuddy_target.
 */
#include "agents/workbuddy/workbuddy_agent_steps.h"

#include "agents/agent_ids.h"
#include "agents/workbuddy/workbuddy_restore.h"
#include "core/path_components.h"

namespace tavro::agents::workbuddy {

std::optional<std::string> WorkBuddyAgentSteps::applied_copy_name(const engine::ConnectionPlan& plan,
                                                                  const engine::FileChange& change) const {
  // Both the agent and the path must match; any other file in the plan gets no copy name.
  if (plan.agent_id != kWorkBuddy || !same_path_components(change.path, models_path(plan.home))) {
    return std::nullopt;
  }
  return std::string(kWorkBuddyAppliedName);
}

Result<engine::MergeOutcome> WorkBuddyAgentSteps::merge_changed_file(const engine::ChangedTarget& target) const {
  // A foreign target is a normal outcome, not an error.
  if (!is_workbuddy_models_target(target)) return engine::MergeOutcome::cannot_merge();
  return restore_workbuddy_target(target, owner_);
}

}  // namespace tavro::agents::workbuddy
