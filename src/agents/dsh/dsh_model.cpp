/*
 * Builds the managed provider by copying the existing YAML value and overwriting chosen keys, so
 * that unknown keys ride along. The payload's protocol, model and selection are validated before
 * any YAML is built, which means a refused payload yields no half-made entry. Building and
 * recognising share the protocol table and the base URL function, so an entry built for one
 * gateway origin is recognised for the same origin.
 */
#include "agents/dsh/dsh_model.h"

#include <algorithm>

#include "agents/connection_preview.h"
#include "agents/dsh/dsh_values.h"
#include "core/local_error.h"
#include "core/payload_fields.h"
#include "core/unicode.h"

namespace tavro::agents::dsh {
namespace {

constexpr std::size_t kMaxLabelBytes = 200;

bool qualifies_as_label(const std::string& label) {
  // The limit counts bytes, not characters: 200 ASCII letters pass, while 100 characters of three
  // bytes each make 300 and fail.
  return label.size() <= kMaxLabelBytes && !unicode::is_blank(label) && !unicode::has_control(label);
}

// The payload's label for a model id, when it is one the agent can show.
const std::string* label_for(const Json& payload, const std::string& model_id) {
  if (!payload.is_object()) return nullptr;
  const auto labels = payload.find("modelLabels");
  if (labels == payload.end() || !labels->is_object()) return nullptr;
  const auto label = labels->find(model_id);
  if (label == labels->end() || !label->is_string()) return nullptr;
  const auto& text = label->get_ref<const std::string&>();
  // The answer points into the payload, which has to outlive it.
  return qualifies_as_label(text) ? &text : nullptr;
}

// The first match wins when an id is repeated, and the answer points into `models`.
const yaml::Value* model_entry_with_id(const yaml::Sequence& models, const std::string& model_id) {
  for (const auto& element : models) {
    const std::string* id = string_of(value_at(element, "id"));
    if (id != nullptr && *id == model_id) return &element;
  }
  return nullptr;
}

// The mapping to edit in `value` (tags looked through), which becomes an empty
// mapping first when it is anything else.
yaml::Mapping& edited_mapping(yaml::Value& value) {
  // A tagged mapping keeps its tag, because the edit happens beneath it.
  if (yaml::Mapping* mapping = value.untagged().as_mapping()) return *mapping;
  value = yaml::Mapping{};
  return *value.as_mapping();
}

}  // namespace

std::string dsh_base_url(const DshProtocol& protocol, std::string_view gateway_origin) {
  std::string url(gateway_origin);
  // The origin is used as given. Recognition compares the resulting text exactly, so building and
  // recognising need the same spelling of it, down to a trailing slash.
  if (protocol.versioned_base_url) url += "/v1";
  return url;
}

Result<DshProtocol> dsh_protocol_of(const Json& payload) {
  // A payload that is no object falls back to the default, but a `protocol` key that is present
  // must hold a string: null is refused, not defaulted.
  if (!payload.is_object()) return kOpenAiCompletions;
  const auto protocol = payload.find("protocol");
  if (protocol == payload.end()) return kOpenAiCompletions;
  if (!protocol->is_string()) {
    return fail(local_error("invalid_protocol", "Expected a DeepSeek Harness protocol name"));
  }
  const auto& name = protocol->get_ref<const std::string&>();
  for (const DshProtocol& known : kDshProtocols) {
    if (known.api == name) return known;
  }
  return fail(local_error("invalid_protocol", "Unsupported DeepSeek Harness protocol"));
}

Result<yaml::Value> build_dsh_provider_entry(const yaml::Value* existing, const Json& payload,
                                             std::string_view gateway_origin) {
  TAVRO_ASSIGN(const DshProtocol protocol, dsh_protocol_of(payload));
  TAVRO_ASSIGN(const std::string default_model, required_payload_str(payload, "model"));
  TAVRO_ASSIGN(const std::vector<std::string> selection, validate_model_selection(payload, default_model));

  yaml::Value entry = existing != nullptr ? *existing : yaml::Value(yaml::Mapping{});
  yaml::Mapping& provider = edited_mapping(entry);
  // The old list is read through a pointer into this same entry, so the new list has to be
  // finished before the first `set` below changes the mapping.
  yaml::Sequence models = dsh_model_entries(selection, sequence_of(provider.get("models")), payload);

  provider.set("displayName", kProviderDisplayName);
  provider.set("apiKeyEnv", kApiKeyRef);
  // Options of one protocol mean nothing (or something wrong) to another.
  const std::string* old_api = string_of(provider.get("api"));
  // This must run before `api` is overwritten, while the old name can still be compared. Going
  // from `openai-completions` to `anthropic-messages` drops `compat`; keeping the protocol keeps
  // it, as does an old `api` that is missing or not a string.
  if (old_api != nullptr && *old_api != protocol.api) provider.remove("compat");
  provider.set("api", protocol.api);
  provider.set("baseURL", dsh_base_url(protocol, gateway_origin));
  provider.set("models", std::move(models));
  return entry;
}

yaml::Sequence dsh_model_entries(const std::vector<std::string>& selection, const yaml::Sequence* existing,
                                 const Json& payload) {
  yaml::Sequence entries;
  entries.reserve(selection.size());
  // The result grows from the selection alone, so known models that are not selected disappear:
  // old entries a and b with the selection b, c give the old b followed by a new c.
  for (const std::string& model_id : selection) {
    const yaml::Value* known = existing != nullptr ? model_entry_with_id(*existing, model_id) : nullptr;
    yaml::Value entry = known != nullptr ? *known : yaml::Value(yaml::Mapping{});
    yaml::Mapping& model = edited_mapping(entry);
    model.set("id", model_id);
    // Without a qualifying label a copied entry keeps the `name` it had, and a new one gets none.
    if (const std::string* label = label_for(payload, model_id)) model.set("name", *label);
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool is_managed_dsh_provider(const yaml::Value& value, std::string_view gateway_origin) {
  const std::string* api = string_of(value_at(value, "api"));
  const std::string* base_url = string_of(value_at(value, "baseURL"));
  const std::string* key_ref = string_of(value_at(value, "apiKeyEnv"));
  if (api == nullptr || base_url == nullptr || key_ref == nullptr || *key_ref != kApiKeyRef) return false;
  // Both values must fit the same row: `anthropic-messages` with the origin plus `/v1` is not
  // recognised, because that row uses the bare origin.
  return std::any_of(kDshProtocols.begin(), kDshProtocols.end(), [&](const DshProtocol& protocol) {
    return protocol.api == *api && dsh_base_url(protocol, gateway_origin) == *base_url;
  });
}

bool yaml_disabled_flag(const yaml::Value& entry) {
  const yaml::Value* disabled = value_at(entry, "disabled");
  const bool* flag = disabled == nullptr ? nullptr : disabled->untagged().as_bool();
  return flag != nullptr && *flag;
}

Result<const yaml::Mapping*> dsh_providers_mapping(const yaml::Value& entry) {
  const yaml::Value* config = value_at(entry, "config");
  // A null pointer here is a success, so callers have to test the pointer as well as the result.
  if (is_absent_or_null(config)) return nullptr;
  if (mapping_of(config) == nullptr) {
    return fail(local_error("invalid_config", "DeepSeek Harness llm-pi-ai config must be a mapping"));
  }
  const yaml::Value* providers = value_at(config, "providers");
  if (is_absent_or_null(providers)) return nullptr;
  const yaml::Mapping* mapping = mapping_of(providers);
  if (mapping == nullptr) return fail(local_error("invalid_config", "DeepSeek Harness providers must be a mapping"));
  return mapping;
}

yaml::Value build_dsh_credentials_patch() {
  yaml::Mapping entry;
  entry.set("disabled", false);
  entry.set("id", kCredentialsEntryId);
  return entry;
}

}  // namespace tavro::agents::dsh
