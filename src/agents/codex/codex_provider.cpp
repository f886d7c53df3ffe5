#include "agents/codex/codex_provider.h"

#include <string>

#include "agents/codex/codex_config_reading.h"
#include "core/local_error.h"

namespace tavro::agents::codex {
namespace {

using toml_edit::TableKind;

const toml_edit::Path kProviders = {std::string(kProvidersKey)};
const toml_edit::Path kManagedProvider = {std::string(kProvidersKey), std::string(kManagedProviderId)};

// A table with a header of its own, or one that sub-table headers or dotted keys
// make: a [model_providers.tavro_connect] header can join it.
bool is_block_table(const toml_edit::Item& item) { return item.is_table() && item.table_kind() != TableKind::Inline; }

Status use_managed_provider(toml_edit::Document& document, std::string_view api_key,
                            std::string_view gateway_base_url) {
  const auto providers = document.find(kProviders);
  if (providers && providers->get(kManagedProviderId) && !is_managed_codex_provider(document, gateway_base_url)) {
    return fail(local_error("codex_provider_conflict", "Existing tavro_connect provider is not managed by Tavro"));
  }
  if (providers && !is_block_table(*providers)) {
    return fail(local_error("codex_provider_conflict", "Expected a model_providers table"));
  }
  TAVRO_TRY(document.remove({"openai_base_url"}));
  TAVRO_TRY(document.ensure_table(kProviders));
  TAVRO_TRY(document.set_table(kManagedProvider, {{"name", std::string(kManagedProviderName)},
                                                  {"base_url", std::string(gateway_base_url)},
                                                  {"wire_api", std::string(kManagedWireApi)},
                                                  {"experimental_bearer_token", std::string(api_key)},
                                                  {"requires_openai_auth", true}}));
  return merge_toml_item(document, {}, "model_provider", std::string(kManagedProviderId));
}

Status use_openai_provider(toml_edit::Document& document, std::string_view gateway_base_url) {
  if (is_managed_codex_provider(document, gateway_base_url)) TAVRO_TRY(document.remove(kManagedProvider));
  TAVRO_TRY(merge_toml_item(document, {}, "model_provider", std::string(kOpenAiProviderId)));
  return merge_toml_item(document, {}, "openai_base_url", std::string(gateway_base_url));
}

}  // namespace

Status merge_toml_item(toml_edit::Document& document, const toml_edit::Path& table, std::string_view key,
                       const toml_edit::Scalar& value) {
  toml_edit::Path path = table;
  path.emplace_back(key);
  return document.set(path, value, toml_edit::Replace::KeepDecoration);
}

Status apply_codex_provider(toml_edit::Document& document, std::string_view api_key, CodexMode mode,
                            std::string_view gateway_base_url) {
  if (mode == CodexMode::KeepLogin) return use_managed_provider(document, api_key, gateway_base_url);
  return use_openai_provider(document, gateway_base_url);
}

}  // namespace tavro::agents::codex
