// The seven supported agents and their families. Ids are compared byte for byte:
// nothing is trimmed or case-folded before a comparison.
#pragma once

#include <optional>
#include <string_view>

#include "core/json.h"

namespace tavro::agents {

inline constexpr std::string_view kCodexCli = "codex-cli";
inline constexpr std::string_view kCodexDesktop = "codex-desktop";
inline constexpr std::string_view kClaudeCli = "claude-cli";
inline constexpr std::string_view kClaudeDesktop = "claude-desktop";
inline constexpr std::string_view kKimiCode = "kimi-code";
inline constexpr std::string_view kWorkBuddy = "workbuddy";
inline constexpr std::string_view kDeepSeekHarness = "deepseek-harness";

// Which connector serves an agent. Everything that is not exactly one of the two
// own-family ids (another string, one with blanks around it, a value that is not a
// string, no id at all) goes to the generic handlers, which check the id again.
enum class AgentFamily { Generic, DeepSeekHarness, WorkBuddy };

AgentFamily agent_family_of_id(std::string_view agent_id);
// The family named by the payload's `agentId`.
AgentFamily agent_family_of(const Json& payload);

// Which agents share connection backups: "codex" for both Codex agents (they
// share one home), the id itself for the five other agents; nothing for any
// other text.
std::optional<std::string_view> connection_scope(std::string_view agent_id);

}  // namespace tavro::agents
