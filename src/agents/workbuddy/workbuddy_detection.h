// What the page learns about WorkBuddy: whether the desktop application is
// installed and in which version, whether models.json routes a model to the
// gateway, and the short checklist of a diagnosis built from that. Only reads.
#pragma once

#include "agents/agent_environment.h"
#include "agents/local_request.h"
#include "agents/workbuddy/workbuddy_models.h"
#include "core/json.h"
#include "core/result.h"

namespace tavro::agents::workbuddy {

// The AgentStatus of WorkBuddy (without the keys the dispatcher adds). A
// models.json whose content cannot be read as a model list is reported in
// `warnings` and is not connected; a file that cannot be read fails.
Result<Json> detect_workbuddy(const LocalRequest& request, const WorkBuddyOwner& owner,
                              const AgentEnvironment& environment);

// The DiagnoseReport: the checks "agent", "config" and "tavro" of a fresh
// detection, and that detection.
Result<Json> diagnose_workbuddy(const LocalRequest& request, const WorkBuddyOwner& owner,
                                const AgentEnvironment& environment);

// The DiagnoseReport of a detection answer.
Json workbuddy_report(const Json& detection);

}  // namespace tavro::agents::workbuddy
