#include "agents/agent_environment.h"

namespace tavro::agents {

std::optional<std::string> AgentEnvironment::nonempty_variable(std::string_view name) const {
  auto value = variable(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

AgentEnvironment system_agent_environment() {
  return AgentEnvironment{platform::system_registry(), platform::system_environment()};
}

}  // namespace tavro::agents
