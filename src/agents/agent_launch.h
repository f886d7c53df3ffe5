// Starting a generic agent from its card. A command-line agent gets a new
// terminal window in which the user starts it; a desktop agent's application is
// started itself. The program never waits for either, and reads or writes no
// configuration file.
#pragma once

#include "agents/agent_environment.h"
#include "core/json.h"
#include "core/result.h"
#include "platform/application_launcher.h"
#include "platform/terminal.h"

namespace tavro::agents {

// The payload's `agentId` names one of the five generic agents, byte for byte.
// Answers {agentId, installPath, launched: true} once the terminal or the
// application has started, or "invalid_input", "unsupported_agent: Unknown
// terminal client", "agent_not_found: Install <program or id> first" or
// "launch_failed: <system text>".
Result<Json> launch_generic_agent(const Json& payload, platform::TerminalLauncher& terminal,
                                  platform::ApplicationLauncher& applications, const AgentEnvironment& environment);

}  // namespace tavro::agents
