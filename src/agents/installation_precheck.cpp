#include "agents/installation_precheck.h"

#include <string>

#include "agents/agent_homes.h"
#include "agents/agent_ids.h"
#include "agents/agent_status.h"
#include "agents/desktop_discovery.h"
#include "agents/search_path.h"
#include "agents/version_detection.h"
#include "core/local_error.h"
#include "core/payload_fields.h"
#include "engine/disconnect.h"
#include "engine/leftover_temporaries.h"

namespace tavro::agents {
namespace {

Status check_desktop_installed(std::string_view agent_id, const AgentEnvironment& environment) {
  if (detect_desktop_app(agent_id, environment)) return {};
  return fail(local_error("agent_not_found", "Install " + std::string(agent_id) + " before connecting"));
}

Json comparison_version(const Json& answer, const AgentEnvironment& environment) {
  const auto install_path = answer.find("installPath");
  if (install_path == answer.end() || !install_path->is_string()) return nullptr;
  const auto version = codex_store_version(std::filesystem::path(install_path->get<std::string>()), environment);
  return version ? Json(*version) : Json(nullptr);
}

}  // namespace

Status check_cli_runs(const std::optional<std::filesystem::path>& program, const AgentEnvironment& environment) {
  if (!program) return fail(local_error("agent_not_found", "Install the CLI before connecting"));
  if (cli_probe_failed(detect_cli_version(program, environment))) {
    return fail(local_error("cli_unavailable", "CLI failed to start or returned an error"));
  }
  return {};
}

Status check_cli_by_name(std::string_view name, const AgentEnvironment& environment) {
  return check_cli_runs(find_executable(name, environment), environment);
}

Status check_agent_installed(const Json& payload, const AgentEnvironment& environment) {
  TAVRO_ASSIGN(const std::string agent_id, required_payload_str(payload, "agentId"));
  if (agent_id == kCodexCli) return check_cli_by_name("codex", environment);
  if (agent_id == kClaudeCli) return check_cli_by_name("claude", environment);
  if (agent_id == kKimiCode) return check_cli_by_name("kimi", environment);
  if (agent_id == kCodexDesktop || agent_id == kClaudeDesktop || agent_id == kWorkBuddy) {
    return check_desktop_installed(agent_id, environment);
  }
  if (agent_id == kDeepSeekHarness) {
    // Either form of DeepSeek Harness will do; without the desktop application
    // the command-line program decides, and its texts are the answer.
    if (detect_desktop_app(agent_id, environment)) return {};
    return check_cli_by_name("dsh", environment);
  }
  return fail(local_error("unsupported_agent", "Unknown client"));
}

Result<Json> extend_detect_answer(Json answer, const std::filesystem::path& data_dir,
                                  const engine::BackupRootSettings& roots, const engine::AgentSteps& steps,
                                  const AgentEnvironment& environment) {
  TAVRO_ASSIGN(const std::string home, required_payload_str(answer, "home"));
  TAVRO_ASSIGN(const std::string agent_id, required_payload_str(answer, "agentId"));
  engine::remove_leftover_temporaries(agent_written_dirs(agent_id, home));
  TAVRO_ASSIGN(const std::vector<std::string> backups, engine::agent_backups(steps, agent_id, home, data_dir, roots));
  answer["restoreBackupId"] = backups.empty() ? Json(nullptr) : Json(backups.front());
  if (agent_id == kCodexDesktop) answer["comparisonVersion"] = comparison_version(answer, environment);
  return answer;
}

}  // namespace tavro::agents
