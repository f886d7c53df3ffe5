// Modes of the program without its window that exist only in some builds. A
// test build started with --local-commands reads one local operation per line
// of its standard input ({"operation": ..., "payload": ...}), runs each through
// the program's own command router as the page would, and writes each answer as
// one line ({"ok": true, "value": ...} or {"ok": false, "error": "..."}) until
// its input ends; tests drive (and kill) the program's own process that way.
// A release build has no such mode.
#pragma once

#include <optional>

#include "shell/command_router.h"

namespace tavro::shell {

// The exit code of the mode that the arguments ask for; nothing when they ask
// for the window.
std::optional<int> run_command_line_mode(int argc, char** argv, CommandRouter& router);

}  // namespace tavro::shell
