// The diagnosis checklist of an agent card: is the program there, is its
// configuration file there, does the file route the agent to the gateway, and
// could a variable of our own environment override the file. Built from a fresh
// detect answer; nothing else is read but the process environment.
#pragma once

#include <functional>

#include "agents/agent_environment.h"
#include "agents/local_request.h"
#include "core/json.h"
#include "core/result.h"

namespace tavro::agents {

// A detection: the request's detect answer (an `AgentStatus` object, without the
// keys that the dispatcher adds) or its error.
using DetectFunction = std::function<Result<Json>(const LocalRequest& request)>;

// The `agent` check {id: "agent", message, ok} of a detect answer; reads only its
// `available` and `cliInstalled`.
Json agent_check(const Json& status);

// The report {agentId, checks, detection, home, ok} of one generic agent: the
// `agent`, `config` and `tavro` checks, then one failing `environment` check per
// overriding variable that is set (even to the empty value). The detection's error
// is the answer.
Result<Json> diagnose_generic_agent(const LocalRequest& request, const DetectFunction& detect,
                                    const AgentEnvironment& environment);

}  // namespace tavro::agents
