// Where each agent keeps its configuration: the default home of each agent, the
// environment variables that move it, and how a payload's `home` becomes the home
// that the generic connectors and disconnect work in.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "agents/agent_environment.h"
#include "agents/local_request.h"
#include "core/json.h"
#include "core/result.h"

namespace tavro::agents {

// The value of the environment variable when it is set, valid Unicode and, once
// trimmed of white space, an absolute path (then the trimmed value); otherwise the
// default. An unusable value is ignored without a message.
std::filesystem::path env_dir_override(const char* variable, const std::filesystem::path& default_path,
                                       const AgentEnvironment& environment);

// The agent's home for the user home: its folder there (or, for Claude Desktop,
// in the local application data folder), moved by the agent's variable where it
// has one. An id outside the seven gets the Codex folder without CODEX_HOME.
std::filesystem::path agent_home_dir(std::string_view agent_id, const std::filesystem::path& user_home,
                                     const AgentEnvironment& environment);

// The request's home validated (see validated_home); for Claude Desktop a home
// that is its own data folder "Claude" moves to the sibling "Claude-3p".
Result<std::filesystem::path> resolve_agent_home(std::string_view agent_id, const LocalRequest& request);

// The folders in which a connection of the agent writes files: the home, and
// the folders below it that hold files of the agent's (Claude Desktop's
// configuration library, DeepSeek Harness's profiles).
std::vector<std::filesystem::path> agent_written_dirs(std::string_view agent_id, const std::filesystem::path& home);

}  // namespace tavro::agents
