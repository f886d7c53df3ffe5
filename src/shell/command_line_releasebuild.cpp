// A release build always shows its window.
#include "shell/command_line.h"

namespace tavro::shell {

std::optional<int> run_command_line_mode(int, char**, CommandRouter&) { return std::nullopt; }

}  // namespace tavro::shell
