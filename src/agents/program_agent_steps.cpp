#include "agents/program_agent_steps.h"

#include "agents/agent_ids.h"

namespace tavro::agents {

ProgramAgentSteps::ProgramAgentSteps(std::string gateway_origin, std::string identifier)
    : claude_desktop_(gateway_origin),
      deepseek_harness_(gateway_origin),
      workbuddy_(workbuddy::workbuddy_owner(gateway_origin, identifier)) {}

const engine::AgentSteps& ProgramAgentSteps::steps_of(const std::optional<std::string>& agent_id) const {
  if (agent_id == kDeepSeekHarness) return deepseek_harness_;
  if (agent_id == kWorkBuddy) return workbuddy_;
  if (agent_id == kClaudeDesktop) return claude_desktop_;
  return engine::no_agent_steps();
}

std::vector<std::filesystem::path> ProgramAgentSteps::apply_lock_targets(const engine::ConnectionPlan& plan) const {
  return steps_of(plan.agent_id).apply_lock_targets(plan);
}

Result<std::unique_ptr<engine::HeldAgentLocks>> ProgramAgentSteps::lock_targets(
    const std::optional<std::string>& agent_id, std::span<const std::filesystem::path> targets) const {
  return steps_of(agent_id).lock_targets(agent_id, targets);
}

Status ProgramAgentSteps::check_home_before_apply(const std::optional<std::string>& agent_id,
                                                  const std::filesystem::path& home) const {
  return steps_of(agent_id).check_home_before_apply(agent_id, home);
}

std::optional<std::string> ProgramAgentSteps::applied_copy_name(const engine::ConnectionPlan& plan,
                                                                const engine::FileChange& change) const {
  return steps_of(plan.agent_id).applied_copy_name(plan, change);
}

Result<engine::MergeOutcome> ProgramAgentSteps::merge_changed_file(const engine::ChangedTarget& target) const {
  return steps_of(target.manifest.agent_id).merge_changed_file(target);
}

std::optional<std::string_view> ProgramAgentSteps::connection_scope(std::string_view agent_id) const {
  return agents::connection_scope(agent_id);
}

}  // namespace tavro::agents
