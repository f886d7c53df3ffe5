#include "agents/agent_diagnosis.h"

#include <string>
#include <string_view>

#include "core/payload_fields.h"

namespace tavro::agents {
namespace {

// The variables that the agents' own programs read ahead of their configuration
// files, whichever agent is diagnosed. Only the names are ever reported, never a
// value.
constexpr std::string_view kOverridingVariables[] = {
    "OPENAI_BASE_URL", "OPENAI_API_KEY", "ANTHROPIC_BASE_URL", "ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN",
};

bool is_true(const Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

Json member_or(const Json& object, std::string_view key, Json fallback) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(key);
  return it == object.end() ? fallback : *it;
}

Json check(std::string_view id, bool ok, std::string_view message) {
  return Json{{"id", id}, {"message", message}, {"ok", ok}};
}

Json config_check(const Json& detection) {
  const bool exists = is_true(detection, "configExists");
  Json result = check("config", exists, exists ? "Configuration file exists" : "Configuration file is missing");
  result["path"] = member_or(detection, "configPath", nullptr);
  return result;
}

Json tavro_check(const Json& detection) {
  const bool connected = is_true(detection, "connected");
  return check("tavro", connected, connected ? "Tavro configuration is active" : "Tavro configuration is not active");
}

Json environment_check(std::string_view variable) {
  Json result = check("environment", false, "A process environment variable may override the saved configuration");
  result["variable"] = variable;
  return result;
}

bool every_check_ok(const Json& checks) {
  for (const Json& entry : checks) {
    if (!is_true(entry, "ok")) return false;
  }
  return true;
}

}  // namespace

Json agent_check(const Json& status) {
  if (is_true(status, "available")) return check("agent", true, "Agent executable detected");
  if (is_true(status, "cliInstalled")) {
    return check("agent", false, "cli_unavailable: CLI failed to start or returned an error");
  }
  return check("agent", false, "Agent executable was not detected");
}

Result<Json> diagnose_generic_agent(const LocalRequest& request, const DetectFunction& detect,
                                    const AgentEnvironment& environment) {
  TAVRO_ASSIGN(Json detection, detect(request));
  TAVRO_ASSIGN(const std::string agent_id, required_payload_str(request.payload, "agentId"));

  Json checks = Json::array({agent_check(detection), config_check(detection), tavro_check(detection)});
  for (const std::string_view variable : kOverridingVariables) {
    if (environment.variable(variable)) checks.push_back(environment_check(variable));
  }

  Json home = member_or(detection, "home", "");
  if (!home.is_string()) home = "";
  const bool ok = every_check_ok(checks);
  return Json{{"agentId", agent_id},
              {"checks", std::move(checks)},
              {"detection", std::move(detection)},
              {"home", std::move(home)},
              {"ok", ok}};
}

}  // namespace tavro::agents
