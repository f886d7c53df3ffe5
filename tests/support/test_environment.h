// The agents' view of the system in a test: the test's own registry and the
// process environment, which tests set and unset through ScopedEnv.
#pragma once

#include "agents/agent_environment.h"
#include "platform/environment.h"
#include "platform/registry.h"

namespace tavro::testing {

inline agents::AgentEnvironment environment_with(const platform::RegistryReader& registry) {
  return agents::AgentEnvironment{registry, platform::system_environment()};
}

}  // namespace tavro::testing
