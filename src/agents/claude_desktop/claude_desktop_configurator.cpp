#include "agents/claude_desktop/claude_desktop_configurator.h"

#include "agents/claude_desktop/claude_desktop_config_library.h"
#include "agents/claude_desktop/claude_desktop_model_labels.h"
#include "agents/claude_desktop/claude_desktop_model_rules.h"
#include "core/ids.h"
#include "core/local_error.h"
#include "engine/config_read.h"

namespace tavro::agents::claude_desktop {
namespace {

Status check_models(const std::vector<std::string>& models) {
  for (const auto& model : models) {
    if (!claude_desktop_model_allowed(model)) {
      return fail(local_error("claude_desktop_incompatible_model",
                              "Claude Desktop requires an Anthropic gateway model. Unsupported model: " + model));
    }
  }
  return {};
}

// A missing file is an empty object; a text that is no JSON is refused by its position only.
Result<Json> parse_or_empty(const std::optional<std::string>& text) {
  if (!text) return Json::object();
  auto parsed = parse_json(*text, {.keep_number_text = true});
  if (!parsed) return fail(local_error("invalid_config", parsed.error().message()));
  return std::move(*parsed);
}

Result<std::string> serialized(const Json& value) {
  auto text = to_pretty_json(value);
  if (!text) return fail(local_error("invalid_config", text.error()));
  return std::move(*text);
}

Status record_deployment_mode(const std::filesystem::path& home, PreviewRecord& record) {
  const std::filesystem::path path = home / kClaudeDesktopConfigName;
  TAVRO_ASSIGN(const std::optional<std::string> current, read_config_file(path));
  TAVRO_ASSIGN(Json settings, parse_or_empty(current));
  if (!settings.is_object()) return fail(local_error("invalid_config", "Claude Desktop settings must be an object"));
  settings[std::string(kClaudeDeploymentModeKey)] = kClaudeThirdPartyMode;
  TAVRO_ASSIGN(const std::string after, serialized(settings));
  record_file_change(record.changes, path, current, after);
  return {};
}

}  // namespace

Json claude_inference_profile(std::string_view gateway_origin, const std::string& api_key, Json models) {
  return Json{
      {"inferenceCredentialKind", "static"},    {"inferenceGatewayApiKey", api_key},
      {"inferenceGatewayAuthScheme", "bearer"}, {"inferenceGatewayBaseUrl", gateway_origin},
      {"inferenceModels", std::move(models)},   {"inferenceProvider", "gateway"},
      {"modelDiscoveryEnabled", false},
  };
}

Status configure_claude_desktop(const ConnectionRequest& request, PreviewRecord& record) {
  TAVRO_TRY(check_models(request.models));
  TAVRO_TRY(record_deployment_mode(request.home, record));

  const std::filesystem::path index_path = claude_library_index_path(request.home);
  TAVRO_ASSIGN(const std::optional<std::string> current_index, read_config_file(index_path));

  const std::string profile_id = new_uuid_v4();
  const Json profile = claude_inference_profile(request.gateway_origin, request.api_key,
                                                model_label_values(request.models, request.payload));
  TAVRO_ASSIGN(const std::string profile_text, serialized(profile));
  record_file_change(record.changes, claude_profile_path(request.home, profile_id), std::nullopt, profile_text);

  TAVRO_ASSIGN(Json index, parse_or_empty(current_index));
  TAVRO_TRY(upsert_claude_library_entry(index, profile_id));
  TAVRO_ASSIGN(const std::string index_text, serialized(index));
  record_file_change(record.changes, index_path, current_index, index_text);
  return {};
}

}  // namespace tavro::agents::claude_desktop
