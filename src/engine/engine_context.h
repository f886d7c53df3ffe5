// What the change engine's operations need of the running program: its
// process-wide state, the build's application identifiers, which running agents
// forbid changing a home, and the agents' steps. The shell fills it once; tests
// fill their own. The engine reads no build setting and includes no agent code.
#pragma once

#include "engine/agent_running.h"
#include "engine/agent_steps.h"
#include "engine/backup_roots.h"
#include "engine/change_engine.h"

namespace tavro::engine {

struct EngineContext {
  ChangeEngine& engine;
  BackupRootSettings roots;
  RunningAgentCheck running_agents;
  const AgentSteps& agent_steps;
};

}  // namespace tavro::engine
