#include "agents/claude_desktop/claude_desktop_agent_steps.h"

#include "agents/claude_desktop/claude_desktop_restore.h"

namespace tavro::agents::claude_desktop {

Result<engine::MergeOutcome> ClaudeDesktopAgentSteps::merge_changed_file(const engine::ChangedTarget& target) const {
  return restore_claude_desktop_config(target, gateway_origin_);
}

}  // namespace tavro::agents::claude_desktop
