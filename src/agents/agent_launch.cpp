#include "agents/agent_launch.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agents/agent_ids.h"
#include "agents/desktop_discovery.h"
#include "agents/search_path.h"
#include "core/local_error.h"
#include "core/payload_fields.h"
#include "core/unicode.h"

namespace tavro::agents {
namespace {

enum class LaunchKind { Console, Desktop };

struct LaunchTarget {
  std::string_view agent_id;
  LaunchKind kind;
  std::string_view program;  // the command-line program that proves a console agent is installed
};

constexpr LaunchTarget kLaunchTargets[] = {
    {kCodexCli, LaunchKind::Console, "codex"}, {kClaudeCli, LaunchKind::Console, "claude"},
    {kKimiCode, LaunchKind::Console, "kimi"},  {kCodexDesktop, LaunchKind::Desktop, ""},
    {kClaudeDesktop, LaunchKind::Desktop, ""},
};

const LaunchTarget* launch_target(std::string_view agent_id) {
  for (const LaunchTarget& target : kLaunchTargets) {
    if (target.agent_id == agent_id) return &target;
  }
  return nullptr;
}

Result<Json> not_found(std::string_view what) {
  return fail(local_error("agent_not_found", "Install " + std::string(what) + " first"));
}

Json launch_result(const std::string& agent_id, const std::filesystem::path& install_path) {
  return Json{{"agentId", agent_id}, {"installPath", unicode::path_text(install_path)}, {"launched", true}};
}

// The found program only proves that the agent is installed: the terminal runs
// the user's shell, not the agent, so the user sees the agent start in a window
// they own.
Result<Json> launch_console(const std::string& agent_id, const LaunchTarget& target,
                            platform::TerminalLauncher& terminal, const AgentEnvironment& environment) {
  const std::optional<std::filesystem::path> program = find_executable(target.program, environment);
  if (!program) return not_found(target.program);
  if (Status started = terminal.open_terminal(); !started) {
    return fail(local_error("launch_failed", started.error()));
  }
  return launch_result(agent_id, *program);
}

Result<Json> launch_desktop(const std::string& agent_id, platform::ApplicationLauncher& applications,
                            const AgentEnvironment& environment) {
  const std::optional<std::filesystem::path> exe = detect_desktop_app(agent_id, environment);
  if (!exe) return not_found(agent_id);
  if (Status started = applications.start_application(*exe); !started) {
    return fail(local_error("launch_failed", started.error()));
  }
  return launch_result(agent_id, *exe);
}

}  // namespace

Result<Json> launch_generic_agent(const Json& payload, platform::TerminalLauncher& terminal,
                                  platform::ApplicationLauncher& applications, const AgentEnvironment& environment) {
  TAVRO_ASSIGN(const std::string agent_id, required_payload_str(payload, "agentId"));
  const LaunchTarget* target = launch_target(agent_id);
  if (target == nullptr) return fail(local_error("unsupported_agent", "Unknown terminal client"));
  if (target->kind == LaunchKind::Console) return launch_console(agent_id, *target, terminal, environment);
  return launch_desktop(agent_id, applications, environment);
}

}  // namespace tavro::agents
