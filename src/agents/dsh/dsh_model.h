// What the program owns in a DeepSeek Harness configuration: one provider entry,
// `tavro`, inside the configuration of the `llm-pi-ai` plugin entry of every
// profile patch, which names the API key only by its reference in the
// credential file. This file holds the entries and keys the program knows, the
// protocol table, how the managed provider is built and recognised, and the
// `credentials` entry that a headless profile receives.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "formats/yaml/yaml_value.h"

namespace tavro::agents::dsh {

inline constexpr std::string_view kLlmPluginId = "llm-pi-ai";
inline constexpr std::string_view kCredentialsEntryId = "credentials";
inline constexpr std::string_view kProviderName = "tavro";
inline constexpr std::string_view kProviderDisplayName = "Tavro";
// The credential reference under which the API key is stored and by which the
// provider entry names it.
inline constexpr std::string_view kApiKeyRef = "TAVRO_DSH_API_KEY";
// A plugin specification of this name in an `insert` list defines a provider
// route of its own.
inline constexpr std::string_view kProviderPluginName = "@deepseek-ai/dsh-llm-pi-ai/provider";

// How the gateway is reached: the provider's `api`, and whether its `baseURL` is
// the gateway origin followed by "/v1" or the bare origin.
struct DshProtocol {
  std::string_view api;
  bool versioned_base_url;
};
inline constexpr DshProtocol kOpenAiCompletions{"openai-completions", true};
inline constexpr std::array<DshProtocol, 3> kDshProtocols = {kOpenAiCompletions, DshProtocol{"openai-responses", true},
                                                             DshProtocol{"anthropic-messages", false}};

std::string dsh_base_url(const DshProtocol& protocol, std::string_view gateway_origin);

// The protocol named by the payload's `protocol` (openai-completions when there
// is none), compared byte for byte.
Result<DshProtocol> dsh_protocol_of(const Json& payload);

// The managed provider for a connection: the payload's protocol, `model`,
// `models` and `modelLabels`. `existing` is the current `providers.tavro` value,
// passed only when is_managed_dsh_provider accepted it: its other keys and their
// positions are kept. A new entry has displayName, apiKeyEnv, api, baseURL and
// models, in this order.
Result<yaml::Value> build_dsh_provider_entry(const yaml::Value* existing, const Json& payload,
                                             std::string_view gateway_origin);

// One model entry per selected id, in selection order. An entry of `existing`
// with the same id is copied whole (keys the agent or the user added survive);
// `name` is set from the payload's `modelLabels` when the label qualifies.
yaml::Sequence dsh_model_entries(const std::vector<std::string>& selection, const yaml::Sequence* existing,
                                 const Json& payload);

// Whether a `providers.tavro` value is the program's own: api and baseURL form a
// row of the protocol table for this gateway, and apiKeyEnv names the program's
// reference. Nothing else of the value matters.
bool is_managed_dsh_provider(const yaml::Value& value, std::string_view gateway_origin);

// An entry's `disabled`: false when missing or not a boolean.
bool yaml_disabled_flag(const yaml::Value& entry);

// The `providers` mapping of an `llm-pi-ai` entry; nullptr when `config` or
// `providers` is absent or null. Either of them being something other than a
// mapping is refused.
Result<const yaml::Mapping*> dsh_providers_mapping(const yaml::Value& entry);

// The entry `{disabled: false, id: credentials}` that turns the agent's native
// credential store on in a headless profile.
yaml::Value build_dsh_credentials_patch();

}  // namespace tavro::agents::dsh
