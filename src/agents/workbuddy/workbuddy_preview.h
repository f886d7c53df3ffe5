// The WorkBuddy connection preview: the new models.json, computed from the file
// as it is now, kept as a plan for the apply. Nothing is written.
#pragma once

#include "agents/local_request.h"
#include "agents/workbuddy/workbuddy_models.h"
#include "core/json.h"
#include "core/result.h"
#include "engine/agent_running.h"
#include "engine/change_engine.h"

namespace tavro::agents::workbuddy {

struct WorkBuddyPreviewContext {
  engine::ChangeEngine& engine;
  engine::RunningAgentCheck running_agents;
  const WorkBuddyOwner& owner;
};

// The PlanPreview of the registered plan (one change of models.json, or none when
// the file already holds the connection), or the first failure. The API key is
// checked before the model selection.
Result<Json> preview_workbuddy_connection(const WorkBuddyPreviewContext& context, const LocalRequest& request);

}  // namespace tavro::agents::workbuddy
