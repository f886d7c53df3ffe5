#include "agents/codex_default_home.h"

#include "agents/agent_homes.h"
#include "platform/files.h"
#include "platform/known_folders.h"

namespace tavro::agents {

std::optional<std::filesystem::path> codex_default_home() {
  auto user_home = platform::profile_dir();
  if (!user_home) return std::nullopt;
  const std::filesystem::path home = env_dir_override("CODEX_HOME", *user_home / ".codex");
  auto canonical = platform::canonical_path(home);
  return canonical ? *canonical : home;
}

const engine::AgentRunningProbe& program_agent_running_probe() {
  static const engine::AgentRunningProbe probe = engine::system_agent_running_probe(&codex_default_home);
  return probe;
}

}  // namespace tavro::agents
