// Reading the running process's environment. The program never changes its own
// environment: children get theirs through the process command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavro::agents {

// The variable's value as it stands, or nothing when it is not set.
std::optional<std::string> process_env(std::string_view name);

// The value when it is set and not empty.
std::optional<std::string> nonempty_process_env(std::string_view name);

}  // namespace tavro::agents
