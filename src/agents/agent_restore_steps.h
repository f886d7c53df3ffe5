// The program's agent-specific restore steps, which the shell hands to the change
// engine. A changed file is decided by the step of the agent and target that
// claims it (DeepSeek Harness's step claims its credential file and its profile
// patches); whatever no other step claims, of any agent, goes to the Claude
// Desktop step, which merges only Claude Desktop's own files and answers "cannot
// merge" for everything else. A new agent step claims its targets in
// merge_changed_file before that fallback; WorkBuddy's claims its models.json. DeepSeek Harness's own lock files are
// taken in lock_targets, and its home-level patch is checked before an apply; no
// other agent has either.
#pragma once

#include <string>

#include "agents/workbuddy/workbuddy_models.h"
#include "engine/agent_restore_steps.h"

namespace tavro::agents {

class ProgramAgentRestoreSteps final : public engine::AgentRestoreSteps {
 public:
  // `gateway_origin`: the gateway's https origin, as the configurators write it;
  // `identifier`: the application identifier, which marks the program's entries.
  ProgramAgentRestoreSteps(std::string gateway_origin, std::string identifier);

  Result<engine::MergeOutcome> merge_changed_file(const engine::ChangedTarget& target) const override;
  Result<std::unique_ptr<engine::HeldAgentLocks>> lock_targets(
      const std::optional<std::string>& agent_id, std::span<const std::filesystem::path> targets) const override;
  Status check_home_before_apply(const std::optional<std::string>& agent_id,
                                 const std::filesystem::path& home) const override;

 private:
  std::string gateway_origin_;
  workbuddy::WorkBuddyOwner workbuddy_owner_;
};

}  // namespace tavro::agents
