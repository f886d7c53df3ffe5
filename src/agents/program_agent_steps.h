// The program's agent steps, which the shell hands to the change engine: each
// question goes to the steps of the family that the plan's or backup's agent
// belongs to (DeepSeek Harness, WorkBuddy, Claude Desktop); every other agent,
// and an agent the program does not know, has the engine's default steps.
// Connection scopes are those of connection_scope.
#pragma once

#include <string>

#include "agents/claude_desktop/claude_desktop_agent_steps.h"
#include "agents/dsh/dsh_agent_steps.h"
#include "agents/workbuddy/workbuddy_agent_steps.h"
#include "engine/agent_steps.h"

namespace tavro::agents {

class ProgramAgentSteps final : public engine::AgentSteps {
 public:
  // `gateway_origin`: the gateway's https origin, as the configurators write it;
  // `identifier`: the application identifier, which marks the program's entries.
  ProgramAgentSteps(std::string gateway_origin, std::string identifier);

  std::vector<std::filesystem::path> apply_lock_targets(const engine::ConnectionPlan& plan) const override;
  Result<std::unique_ptr<engine::HeldAgentLocks>> lock_targets(
      const std::optional<std::string>& agent_id, std::span<const std::filesystem::path> targets) const override;
  Status check_home_before_apply(const std::optional<std::string>& agent_id,
                                 const std::filesystem::path& home) const override;
  std::optional<std::string> applied_copy_name(const engine::ConnectionPlan& plan,
                                               const engine::FileChange& change) const override;
  Result<engine::MergeOutcome> merge_changed_file(const engine::ChangedTarget& target) const override;
  std::optional<std::string_view> connection_scope(std::string_view agent_id) const override;

 private:
  const engine::AgentSteps& steps_of(const std::optional<std::string>& agent_id) const;

  claude_desktop::ClaudeDesktopAgentSteps claude_desktop_;
  dsh::DshAgentSteps deepseek_harness_;
  workbuddy::WorkBuddyAgentSteps workbuddy_;
};

}  // namespace tavro::agents
