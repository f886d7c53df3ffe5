#include "agents/agent_ids.h"

namespace tavro::agents {
namespace {

struct ScopeRow {
  std::string_view agent_id;
  std::string_view scope;
};

constexpr ScopeRow kScopes[] = {
    {kCodexCli, "codex"},
    {kCodexDesktop, "codex"},
    {kClaudeCli, kClaudeCli},
    {kClaudeDesktop, kClaudeDesktop},
    {kKimiCode, kKimiCode},
    {kWorkBuddy, kWorkBuddy},
    {kDeepSeekHarness, kDeepSeekHarness},
};

}  // namespace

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

std::optional<std::string_view> connection_scope(std::string_view agent_id) {
  for (const ScopeRow& row : kScopes) {
    if (row.agent_id == agent_id) return row.scope;
  }
  return std::nullopt;
}

}  // namespace tavro::agents
