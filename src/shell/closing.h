// How the program ends: when its window has closed (or its test mode's input
// has ended), no new local operation starts, and those already running (an
// apply, a restore, a history migration, with the agents' lock files they hold)
// finish before the process ends, so none is cut at an arbitrary step. The wait
// is bounded: an operation that hangs does not keep the program alive for ever.
#pragma once

#include <chrono>
#include <memory>

#include "shell/activity_gate.h"

namespace tavro::shell {

inline constexpr std::chrono::seconds kClosingGrace{60};

// Takes the gate's write side (every running operation has returned its permit)
// and keeps it for the rest of the process; true when that came within `bound`.
bool let_running_operations_finish(const std::shared_ptr<ActivityGate>& gate, std::chrono::milliseconds bound);

}  // namespace tavro::shell
