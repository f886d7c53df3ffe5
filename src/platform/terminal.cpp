/*
 * Describes the PowerShell console start as plain data; nothing is started here.
 */
#include "platform/terminal.h"

#include "platform/command_runner.h"

namespace tavro::platform {

ConsoleStart powershell_console_start(std::optional<std::string_view> system_root) {
  return ConsoleStart{powershell_path_under(system_root), {"-NoLogo", "-NoExit"}, kCreateNewConsole};
}

}  // namespace tavro::platform
