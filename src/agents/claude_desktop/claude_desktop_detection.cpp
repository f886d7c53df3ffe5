#include "agents/claude_desktop/claude_desktop_detection.h"

#include "agents/claude_desktop/claude_desktop_config_library.h"
#include "agents/claude_desktop/claude_desktop_model_labels.h"
#include "agents/claude_desktop/claude_desktop_model_rules.h"
#include "agents/json_config.h"
#include "core/unicode.h"

namespace tavro::agents::claude_desktop {
namespace {

bool string_member_is(const Json& object, std::string_view key, std::string_view expected) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

bool has_gateway_route(const Json& profile, std::string_view gateway_origin) {
  const auto key = profile.find("inferenceGatewayApiKey");
  return string_member_is(profile, "inferenceProvider", "gateway") &&
         string_member_is(profile, "inferenceGatewayBaseUrl", gateway_origin) && key != profile.end() &&
         key->is_string() && !unicode::is_blank(key->get_ref<const std::string&>());
}

// The profile's models as Claude Desktop would offer them.
struct ProfileModels {
  const Json* first = nullptr;  // the first element of `inferenceModels` when it is an array
  bool listed = false;          // the profile has the key, whatever its value
  bool unnamed = false;         // an element has no model name
  std::optional<std::string> first_incompatible;
};

ProfileModels profile_models(const Json& profile) {
  ProfileModels models;
  const auto listed = profile.find("inferenceModels");
  models.listed = listed != profile.end();
  if (!models.listed || !listed->is_array()) return models;
  for (const Json& element : *listed) {
    if (models.first == nullptr) models.first = &element;
    const auto name = model_entry_name(element);
    if (!name) {
      models.unnamed = true;
    } else if (!models.first_incompatible && !claude_desktop_model_allowed(*name)) {
      models.first_incompatible = name;
    }
  }
  return models;
}

bool discovery_not_disabled(const Json& profile) {
  const auto discovery = profile.find("modelDiscoveryEnabled");
  return discovery == profile.end() || !discovery->is_boolean() || discovery->get<bool>();
}

}  // namespace

Result<RouteReading> read_claude_desktop_route(const std::filesystem::path& home, const std::filesystem::path& config,
                                               std::string_view gateway_origin) {
  RouteReading reading;
  TAVRO_ASSIGN(const std::optional<Json> settings, read_json_config(config));
  if (!settings || !settings->is_object() ||
      !string_member_is(*settings, kClaudeDeploymentModeKey, kClaudeThirdPartyMode)) {
    return reading;
  }
  TAVRO_ASSIGN(const std::optional<Json> profile, read_claude_config_library(home));
  if (!profile || !profile->is_object()) return reading;

  const bool gateway = has_gateway_route(*profile, gateway_origin);
  const ProfileModels models = profile_models(*profile);
  if (models.first != nullptr) {
    reading.model = model_entry_name(*models.first);
    if (reading.model) reading.model_label = read_label_override(*models.first, *reading.model);
  }
  if (gateway) reading.incompatible_model = models.first_incompatible;
  if (models.listed) {
    reading.route = models.first != nullptr && !models.unnamed && gateway && !models.first_incompatible;
  } else {
    reading.route = gateway && discovery_not_disabled(*profile);
  }
  return reading;
}

}  // namespace tavro::agents::claude_desktop
