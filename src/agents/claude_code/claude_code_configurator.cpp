#include "agents/claude_code/claude_code_configurator.h"

#include <utility>

#include "core/local_error.h"
#include "engine/config_read.h"

namespace tavro::agents::claude_code {
namespace {

constexpr const char* kSettingsFile = "settings.json";
constexpr const char* kConflictingKey = "ANTHROPIC_API_KEY";

// Variables of the launching shell that Claude Code prefers to its settings file.
constexpr const char* kOverridingVariables[] = {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL"};

// A missing file is an empty object. Parse errors name a position only: the file
// holds keys.
Result<Json> parse_settings(const std::optional<std::string>& current) {
  if (!current) return Json::object();
  auto parsed = parse_json(*current, {.keep_number_text = true});
  if (!parsed) return fail(with_json_error_context("invalid_config", parsed.error()));
  if (!parsed->is_object()) return fail(local_error("invalid_config", "Claude settings must be an object"));
  return std::move(parsed).value();
}

Result<Json*> env_object(Json& settings) {
  auto found = settings.find("env");
  if (found == settings.end()) return &(settings["env"] = Json::object());
  if (!found->is_object()) return fail(local_error("invalid_config", "Claude env must be an object"));
  return &*found;
}

void warn_about_process_environment(const AgentEnvironment& environment, std::vector<std::string>& warnings) {
  for (const char* name : kOverridingVariables) {
    if (environment.variable(name)) {
      warnings.push_back(std::string("Process environment ") + name +
                         " may override this configuration; inspect the launching shell");
    }
  }
}

Status connect_settings(Json& settings, const ConnectionRequest& request, const std::string& gateway_origin,
                        std::vector<std::string>& warnings) {
  TAVRO_ASSIGN(Json * env, env_object(settings));
  (*env)["ANTHROPIC_BASE_URL"] = gateway_origin;
  (*env)["ANTHROPIC_AUTH_TOKEN"] = request.api_key;
  (*env)["ANTHROPIC_MODEL"] = request.default_model;
  if (env->erase(kConflictingKey) > 0) {
    warnings.emplace_back(
        "Conflicting ANTHROPIC_API_KEY is removed from this settings file; original is in the backup");
  }
  warn_about_process_environment(request.environment, warnings);
  settings["modelPicker"] = Json{{"options", model_id_values(request.models)}, {"replaceBuiltInOptions", true}};
  warnings.emplace_back(
      "The imported model picker requires Claude Code 2.1.242 or later; existing managed model policies still apply");
  return {};
}

}  // namespace

Json model_id_values(const std::vector<std::string>& models) {
  Json rows = Json::array();
  for (const auto& id : models) rows.push_back(Json{{"model", id}});
  return rows;
}

Status configure_claude_code(const ConnectionRequest& request, PreviewRecord& record) {
  const std::filesystem::path path = request.home / kSettingsFile;
  TAVRO_ASSIGN(const std::optional<std::string> current, read_config_file(path));
  TAVRO_ASSIGN(Json settings, parse_settings(current));
  TAVRO_TRY(connect_settings(settings, request, std::string(request.gateway_origin), record.warnings));
  auto text = to_pretty_json(settings);
  if (!text) return fail(with_json_error_context("invalid_config", text.error()));
  record_file_change(record.changes, path, current, *text);
  return {};
}

}  // namespace tavro::agents::claude_code
