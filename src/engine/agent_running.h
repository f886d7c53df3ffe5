// Refusing to change files that an agent is using: no target may be held open by
// another process, and no agent whose running program forbids it may run while
// its home is changed. Which agents forbid that, for which homes, is the agents'
// knowledge, wired by the shell. A snapshot; the apply repeats it before it
// writes.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "core/result.h"

namespace tavro::engine {

// Nothing when no running agent forbids changing `home`; else that agent's
// "agent_running: ..." (or "process_check_failed: ..." when it cannot be told).
// Empty: no agent forbids anything.
using RunningAgentCheck = std::function<Status(const std::filesystem::path& home)>;

// "agent_running: Target data files are open; close the owning app and retry"
// when another process holds a target open; then the answer of `agents` for the
// home; "process_check_failed: ..." when the open files cannot be told.
Status check_agent_not_running(const RunningAgentCheck& agents, const std::filesystem::path& home,
                               std::span<const std::filesystem::path> targets);
// The same for targets held as their path's text.
Status check_agent_not_running(const RunningAgentCheck& agents, const std::filesystem::path& home,
                               std::span<const std::string> targets);

}  // namespace tavro::engine
