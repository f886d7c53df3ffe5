// What the shell wires into the change engine: the build's application
// identifiers, the check that Codex does not run on its own default data
// directory, and the agents' steps.
#pragma once

#include "engine/engine_context.h"
#include "shell/shell_services.h"

namespace tavro::shell {

// The context of the running program on the process-wide change engine. The
// user home comes from `user_home` each time it is needed.
engine::EngineContext program_engine_context(UserHomeResolver user_home);

}  // namespace tavro::shell
