// `detect` for the five generic agents (Codex CLI, the Codex desktop client,
// Claude Code, Claude Desktop, Kimi Code): where the agent is installed and in
// which version, where its configuration file is, whether that file routes it to
// the gateway, and which model and effort it names. Detection only reads: no
// file is written and no lock of the change engine is taken.
#pragma once

#include <string_view>

#include "agents/agent_environment.h"
#include "agents/local_request.h"
#include "core/json.h"
#include "core/result.h"

namespace tavro::agents {

// True for the five ids, compared byte for byte.
bool is_generic_agent(std::string_view agent_id);

// The agent's status, a JSON object with `agentId`, `home`, `supported`,
// `configPath`, `configExists`, `connected`, `configuredModel`,
// `configuredEffort`, `configuredModelLabel`, `incompatibleModel`,
// `cliInstalled`, `desktopInstalled`, `installPath`, `available` and the version
// keys; the two Codex agents add `preserveCodexLogin` and `codexLoginAvailable`.
// `gateway_origin` is the gateway's https origin that a connected agent names.
// Errors: an unusable `agentId` or home, another agent, and refused reads of the
// agent's files; everything else is reported inside the answer.
Result<Json> detect_generic_agent(const LocalRequest& request, std::string_view gateway_origin,
                                  const AgentEnvironment& environment);

}  // namespace tavro::agents
