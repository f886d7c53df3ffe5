// WorkBuddy's part in an apply and a restore: the apply keeps the exact new
// models.json beside the backup's copies, and the restore of a models.json the
// user changed since takes only the connection's entries back out.
#pragma once

#include "agents/workbuddy/workbuddy_models.h"
#include "engine/agent_steps.h"

namespace tavro::agents::workbuddy {

class WorkBuddyAgentSteps final : public engine::AgentSteps {
 public:
  explicit WorkBuddyAgentSteps(WorkBuddyOwner owner) : owner_(std::move(owner)) {}

  // kWorkBuddyAppliedName for the home's models.json of a WorkBuddy plan.
  std::optional<std::string> applied_copy_name(const engine::ConnectionPlan& plan,
                                               const engine::FileChange& change) const override;
  // The home's models.json of a WorkBuddy backup is merged; anything else cannot be.
  Result<engine::MergeOutcome> merge_changed_file(const engine::ChangedTarget& target) const override;

 private:
  WorkBuddyOwner owner_;
};

}  // namespace tavro::agents::workbuddy
