#include "agents/agent_restore_steps.h"

#include "agents/claude_desktop/claude_desktop_restore.h"
#include "agents/dsh/dsh_home_patch.h"
#include "agents/dsh/dsh_locks.h"
#include "agents/dsh/dsh_restore.h"
#include "agents/workbuddy/workbuddy_restore.h"

namespace tavro::agents {

ProgramAgentRestoreSteps::ProgramAgentRestoreSteps(std::string gateway_origin, std::string identifier)
    : gateway_origin_(std::move(gateway_origin)),
      workbuddy_owner_(workbuddy::workbuddy_owner(gateway_origin_, identifier)) {}

Result<engine::MergeOutcome> ProgramAgentRestoreSteps::merge_changed_file(const engine::ChangedTarget& target) const {
  if (auto claimed = dsh::merge_dsh_changed_file(target, gateway_origin_)) return std::move(*claimed);
  if (workbuddy::is_workbuddy_models_target(target)) {
    return workbuddy::restore_workbuddy_target(target, workbuddy_owner_);
  }
  return claude_desktop::restore_claude_desktop_config(target, gateway_origin_);
}

Result<std::unique_ptr<engine::HeldAgentLocks>> ProgramAgentRestoreSteps::lock_targets(
    const std::optional<std::string>& agent_id, std::span<const std::filesystem::path> targets) const {
  return dsh::lock_dsh_targets(agent_id, targets);
}

Status ProgramAgentRestoreSteps::check_home_before_apply(const std::optional<std::string>& agent_id,
                                                         const std::filesystem::path& home) const {
  if (agent_id != std::optional<std::string>("deepseek-harness")) return {};
  return dsh::verify_dsh_home_patch(home);
}

}  // namespace tavro::agents
