#include "agents/agent_restore_steps.h"

#include "agents/claude_desktop/restore.h"

namespace tavro::agents {

ProgramAgentRestoreSteps::ProgramAgentRestoreSteps(std::string gateway_origin)
    : gateway_origin_(std::move(gateway_origin)) {}

Result<engine::MergeOutcome> ProgramAgentRestoreSteps::merge_changed_file(const engine::ChangedTarget& target) const {
  return restore_claude_desktop_config(target, gateway_origin_);
}

}  // namespace tavro::agents
