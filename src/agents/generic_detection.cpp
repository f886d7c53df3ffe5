#include "agents/generic_detection.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "agents/agent_homes.h"
#include "agents/agent_ids.h"
#include "agents/agent_status.h"
#include "agents/claude_code/claude_code_detection.h"
#include "agents/claude_desktop/claude_desktop_config_library.h"
#include "agents/claude_desktop/claude_desktop_detection.h"
#include "agents/codex/codex_config_reading.h"
#include "agents/codex/codex_detection.h"
#include "agents/desktop_discovery.h"
#include "agents/kimi/kimi_detection.h"
#include "agents/search_path.h"
#include "agents/version_detection.h"
#include "core/payload_fields.h"
#include "core/unicode.h"

namespace tavro::agents {
namespace {

enum class RouteRule { Codex, ClaudeCode, ClaudeDesktop, Kimi };

struct GenericAgent {
  std::string_view id;
  std::string_view config_file;
  std::string_view cli_name;  // empty: the command-line program is not looked up
  RouteRule rule;
};

constexpr std::array<GenericAgent, 5> kGenericAgents = {{
    {kCodexCli, codex::kConfigFileName, "codex", RouteRule::Codex},
    {kCodexDesktop, codex::kConfigFileName, "", RouteRule::Codex},
    {kClaudeCli, claude_code::kClaudeCodeSettingsName, "claude", RouteRule::ClaudeCode},
    {kClaudeDesktop, claude_desktop::kClaudeDesktopConfigName, "", RouteRule::ClaudeDesktop},
    {kKimiCode, "config.toml", "kimi", RouteRule::Kimi},
}};

const GenericAgent* generic_agent(std::string_view agent_id) {
  for (const GenericAgent& agent : kGenericAgents) {
    if (agent.id == agent_id) return &agent;
  }
  return nullptr;
}

bool is_desktop_id(std::string_view agent_id) { return agent_id.ends_with("-desktop"); }

// The route and, for the Codex agents, the two readings of the login.
struct ConfigReading {
  RouteReading route;
  std::optional<codex::CodexReading> codex;
};

Result<ConfigReading> read_route(const GenericAgent& agent, const std::filesystem::path& home,
                                 const std::filesystem::path& config, std::string_view gateway_origin) {
  ConfigReading reading;
  switch (agent.rule) {
    case RouteRule::Codex: {
      TAVRO_ASSIGN(codex::CodexReading codex_reading, codex::read_codex_route(home, gateway_origin));
      reading.route = codex_reading.route;
      reading.codex = std::move(codex_reading);
      break;
    }
    case RouteRule::ClaudeCode: {
      TAVRO_ASSIGN(reading.route, claude_code::read_claude_code_route(config, gateway_origin));
      break;
    }
    case RouteRule::ClaudeDesktop: {
      TAVRO_ASSIGN(reading.route, claude_desktop::read_claude_desktop_route(home, config, gateway_origin));
      break;
    }
    case RouteRule::Kimi: {
      TAVRO_ASSIGN(reading.route, kimi::read_kimi_route(config, gateway_origin));
      break;
    }
  }
  return reading;
}

AgentInstallation find_agent_installation(const GenericAgent& agent, const AgentEnvironment& environment) {
  AgentInstallation installation;
  if (!is_desktop_id(agent.id)) installation.cli = find_executable(agent.cli_name, environment);
  installation.desktop = detect_desktop_app(agent.id, environment);
  installation.version = is_desktop_id(agent.id)
                             ? desktop_not_installed_version(agent.id, installation.desktop, environment)
                             : detect_cli_version(installation.cli, environment);
  return installation;
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

bool is_generic_agent(std::string_view agent_id) { return generic_agent(agent_id) != nullptr; }

Result<Json> detect_generic_agent(const LocalRequest& request, std::string_view gateway_origin,
                                  const AgentEnvironment& environment) {
  TAVRO_ASSIGN(const std::string agent_id, required_payload_str(request.payload, "agentId"));
  const GenericAgent* agent = generic_agent(agent_id);
  if (agent == nullptr) {
    return fail(std::string(
        "unsupported_agent: Claude Desktop and Kimi require separately verified version-specific adapters"));
  }
  TAVRO_ASSIGN(const std::filesystem::path home, resolve_agent_home(agent_id, request));
  const std::filesystem::path config = home / std::string(agent->config_file);
  TAVRO_ASSIGN(const ConfigReading reading, read_route(*agent, home, config, gateway_origin));
  const AgentInstallation installation = find_agent_installation(*agent, environment);

  const bool exists = config_exists(config);
  Json status = Json::object();
  status["agentId"] = agent_id;
  status["home"] = unicode::path_text(home);
  status["supported"] = true;
  status["configPath"] = unicode::path_text(config);
  status["configExists"] = exists;
  status["configuredModel"] = optional_text(reading.route.model);
  status["configuredEffort"] = optional_text(reading.route.effort);
  status["configuredModelLabel"] = optional_text(reading.route.model_label);
  status["incompatibleModel"] = optional_text(reading.route.incompatible_model);
  status["connected"] = reading.route.route && exists;
  write_installation(installation, status);
  if (reading.codex) {
    status["preserveCodexLogin"] = reading.codex->preserve_login;
    status["codexLoginAvailable"] = reading.codex->login_available;
  }
  return status;
}

}  // namespace tavro::agents
