// Claude Desktop's part in a restore: of its configuration file and its library
// index, a restore after the user changed them undoes only what the connection
// wrote.
#pragma once

#include <string>

#include "engine/agent_steps.h"

namespace tavro::agents::claude_desktop {

class ClaudeDesktopAgentSteps final : public engine::AgentSteps {
 public:
  // `gateway_origin`: the gateway's https origin, as the configurator writes it.
  explicit ClaudeDesktopAgentSteps(std::string gateway_origin) : gateway_origin_(std::move(gateway_origin)) {}

  Result<engine::MergeOutcome> merge_changed_file(const engine::ChangedTarget& target) const override;

 private:
  std::string gateway_origin_;
};

}  // namespace tavro::agents::claude_desktop
