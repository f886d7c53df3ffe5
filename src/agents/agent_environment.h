// What the agents read of the computer besides files, as one value: the registry
// (where installers record programs and their versions, and the users' search
// paths) and the process environment (variables that move agent homes, add
// search-path entries or override a connection). The extended search path is
// made from both each time it is needed. The program passes the system's; tests
// pass a registry of their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/registry.h"

namespace tavro::agents {

struct AgentEnvironment {
  const platform::RegistryReader& registry;
  const platform::EnvironmentReader& variables;

  // The variable's value as it stands, or nothing when it is not set.
  std::optional<std::string> variable(std::string_view name) const { return variables.value(name); }
  // The value when it is set and not empty.
  std::optional<std::string> nonempty_variable(std::string_view name) const;
};

// The running system's registry and environment.
AgentEnvironment system_agent_environment();

}  // namespace tavro::agents
