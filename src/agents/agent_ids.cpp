#include "agents/agent_ids.h"

namespace tavro::agents {

AgentFamily agent_family_of_id(std::string_view agent_id) {
  if (agent_id == kDeepSeekHarness) return AgentFamily::DeepSeekHarness;
  if (agent_id == kWorkBuddy) return AgentFamily::WorkBuddy;
  return AgentFamily::Generic;
}

AgentFamily agent_family_of(const Json& payload) {
  if (!payload.is_object()) return AgentFamily::Generic;
  const auto it = payload.find("agentId");
  if (it == payload.end() || !it->is_string()) return AgentFamily::Generic;
  return agent_family_of_id(it->get_ref<const std::string&>());
}

}  // namespace tavro::agents
