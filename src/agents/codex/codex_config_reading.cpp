#include "agents/codex/codex_config_reading.h"

#include "core/local_error.h"
#include "core/unicode.h"

namespace tavro::agents::codex {
namespace {

using toml_edit::Item;

std::optional<std::string_view> non_blank_toml_str(const std::optional<Item>& item) {
  if (!item) return std::nullopt;
  auto text = item->as_string();
  if (!text || unicode::is_blank(*text)) return std::nullopt;
  return text;
}

bool string_equals(const std::optional<Item>& item, std::string_view expected) {
  if (!item) return false;
  auto text = item->as_string();
  return text && *text == expected;
}

// The table of the active profile, found by the exact or the trimmed name.
std::optional<Item> profile_table(const toml_edit::Document& document, std::string_view name) {
  auto table = document.find({"profiles", std::string(name)});
  if (!table || !table->is_table()) return std::nullopt;
  return table;
}

std::string profile_overrides(std::string_view profile, std::string_view key) {
  return local_error("invalid_config", "Active Codex profile " + std::string(profile) + " overrides " +
                                           std::string(key) +
                                           ". Update the profile to use the Tavro route before connecting.");
}

}  // namespace

std::string codex_gateway_base_url(std::string_view gateway_origin) { return std::string(gateway_origin) + "/v1"; }

Result<std::string_view> config_text(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t at = pos;
    if (!unicode::decode_at(bytes, pos)) {
      return fail(local_error("invalid_config", "invalid UTF-8 sequence at byte " + std::to_string(at)));
    }
  }
  return bytes;
}

Result<toml_edit::Document> parse_codex_config(const std::optional<std::string>& bytes) {
  if (!bytes) return toml_edit::Document::parse("").value();
  TAVRO_ASSIGN(const std::string_view text, config_text(*bytes));
  auto document = toml_edit::Document::parse(text);
  if (!document) return fail(with_toml_error_context("invalid_config", document.error()));
  return std::move(document).value();
}

std::optional<std::string> codex_effective_value(const toml_edit::Document& document, std::string_view key) {
  std::optional<Item> chosen;
  if (auto profile = document.find({"profile"}); profile && profile->as_string()) {
    chosen = document.find({"profiles", std::string(*profile->as_string()), std::string(key)});
  }
  if (!chosen) chosen = document.find({std::string(key)});
  if (!chosen) return std::nullopt;
  auto text = chosen->as_string();
  if (!text) return std::nullopt;
  return std::string(*text);
}

Status check_active_codex_profile(const toml_edit::Document& document, std::string_view gateway_base_url) {
  const auto name = non_blank_toml_str(document.find({"profile"}));
  if (!name) return {};
  const std::string_view profile = unicode::trim(*name);
  const auto table = profile_table(document, profile);
  if (!table) return {};
  if (const auto provider = non_blank_toml_str(table->get("model_provider"))) {
    const std::string_view id = unicode::trim(*provider);
    const bool accepted =
        id == kOpenAiProviderId || (id == kManagedProviderId && is_managed_codex_provider(document, gateway_base_url));
    if (!accepted) return fail(profile_overrides(profile, "model_provider"));
  }
  if (const auto base_url = non_blank_toml_str(table->get("openai_base_url"))) {
    if (unicode::trim(*base_url) != gateway_base_url) return fail(profile_overrides(profile, "openai_base_url"));
  }
  if (non_blank_toml_str(table->get("experimental_bearer_token"))) {
    return fail(profile_overrides(profile, "experimental_bearer_token"));
  }
  return {};
}

bool is_managed_codex_provider(const toml_edit::Document& document, std::string_view gateway_base_url) {
  const auto providers = document.find({std::string(kProvidersKey)});
  if (!providers || !providers->is_table()) return false;
  const auto table = providers->get(kManagedProviderId);
  if (!table || !table->is_table() || table->size() != 5) return false;
  const auto requires_auth = table->get("requires_openai_auth");
  return string_equals(table->get("name"), kManagedProviderName) &&
         string_equals(table->get("base_url"), gateway_base_url) &&
         string_equals(table->get("wire_api"), kManagedWireApi) && requires_auth &&
         requires_auth->as_boolean() == true && non_blank_toml_str(table->get("experimental_bearer_token"));
}

}  // namespace tavro::agents::codex
