// What the change engine's operations need of the running program: its
// process-wide state, the build's application identifiers, how to tell whether
// an agent runs, and the agents' restore steps. The shell fills it once; tests
// fill their own. The engine reads no build setting and includes no agent code.
#pragma once

#include "engine/agent_restore_steps.h"
#include "engine/agent_running.h"
#include "engine/backup_roots.h"
#include "engine/change_engine.h"

namespace tavro::engine {

struct EngineContext {
  ChangeEngine& engine;
  BackupRootSettings roots;
  AgentRunningProbe running_agents;
  const AgentRestoreSteps& agent_steps;
};

}  // namespace tavro::engine
