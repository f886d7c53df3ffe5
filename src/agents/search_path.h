// Where the agents' command-line programs are looked for: the process PATH, the
// users' and the machine's PATH from the registry, and the folders into which the
// usual package and version managers install programs. The same list, behind the
// program's own folder, becomes the PATH of every child started for such a
// program. Nothing is cached: the environment, the registry and the known folders
// are read again at every call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/agent_environment.h"
#include "platform/process.h"

namespace tavro::agents {

// Ordered folder paths; may hold duplicates, empty and relative entries. No entry
// is checked for existence.
using ExtendedSearchPath = std::vector<std::filesystem::path>;

ExtendedSearchPath extended_search_path(const AgentEnvironment& environment);

// The text with each %NAME% reference replaced by the variable's value when it is
// set and valid UTF-8; other references stay as they are. Values that hold
// references are expanded again, eight passes at most.
std::string expand_env_vars(std::string_view text, const AgentEnvironment& environment);

// The first file on the absolute entries of the extended search path that stands
// for the program `name` and can be started.
std::optional<std::filesystem::path> find_executable(std::string_view name, const AgentEnvironment& environment);

// A command for the program whose child PATH is the program's folder followed by
// the extended search path, absolute entries only; when the list cannot be joined
// the child inherits this process's PATH.
platform::ProcessCommand command_with_search_path(const std::filesystem::path& exe,
                                                  const AgentEnvironment& environment);

}  // namespace tavro::agents
