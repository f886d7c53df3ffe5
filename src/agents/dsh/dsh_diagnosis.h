// The DeepSeek Harness checklist: is the agent there, is the inspected profile
// patch there, is the program's provider in force. Built from a fresh detection
// alone; no environment variable is looked at.
#pragma once

#include <string_view>

#include "agents/agent_environment.h"
#include "agents/local_request.h"
#include "core/json.h"
#include "core/result.h"

namespace tavro::agents::dsh {

// The DiagnoseReport {agentId, checks, detection, home, ok}, or the detection's
// error. `ok` is true exactly when the agent is available and connected.
Result<Json> diagnose_dsh(const LocalRequest& request, std::string_view gateway_origin,
                          const AgentEnvironment& environment);

// The report of a detection answer (an AgentStatus of DeepSeek Harness).
Json dsh_diagnose_report(const Json& detection);

}  // namespace tavro::agents::dsh
