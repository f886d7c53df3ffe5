#include "platform/terminal.h"

#include "platform/opener.h"

namespace tavro::platform {
namespace {

class DebianTerminal final : public TerminalLauncher {
 public:
  // No arguments: whatever terminal the alternative names opens the user's shell,
  // which inherits our environment and working directory.
  Status open_terminal() override { return start_detached("x-terminal-emulator", {}); }
};

}  // namespace

TerminalLauncher& system_terminal() {
  static DebianTerminal terminal;
  return terminal;
}

}  // namespace tavro::platform
