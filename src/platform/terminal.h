// A new terminal window for a command-line agent: the user's own shell opens in
// it and the user starts the agent there. Nothing is run in it on the user's
// behalf, and the window is never waited for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tavro::platform {

class TerminalLauncher {
 public:
  virtual ~TerminalLauncher() = default;
  // Opens a new terminal window with this program's environment and working
  // directory and returns once it has started; fails with the system's text
  // when it cannot be started.
  virtual Status open_terminal() = 0;
};

// The system's terminal: on Linux Debian's `x-terminal-emulator` alternative,
// looked up on PATH and given no arguments, so the user's shell opens in it.
TerminalLauncher& system_terminal();

// How a console program is started on Windows.
struct ConsoleStart {
  std::string program;
  std::vector<std::string> arguments;
  std::uint32_t creation_flags = 0;
};

inline constexpr std::uint32_t kCreateNewConsole = 0x10;

// The Windows form of the terminal: Windows PowerShell (under the given
// SystemRoot, see `powershell_path_under`) in a new console window, with no
// logo, staying open, and no command of its own.
ConsoleStart powershell_console_start(std::optional<std::string_view> system_root);

}  // namespace tavro::platform
