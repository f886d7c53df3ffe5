#include "agents/codex/codex_detection.h"

#include "agents/codex/codex_auth.h"
#include "agents/codex/codex_config_reading.h"
#include "agents/json_config.h"
#include "engine/config_read.h"

namespace tavro::agents::codex {
namespace {

bool top_level_string_is(const toml_edit::Document& document, std::string_view key, std::string_view expected) {
  const auto item = document.find({std::string(key)});
  if (!item) return false;
  const auto text = item->as_string();
  return text && *text == expected;
}

// The configuration document, or none when the bytes are missing, not UTF-8 or not TOML.
std::optional<toml_edit::Document> codex_document(const std::optional<std::string>& bytes) {
  if (!bytes) return std::nullopt;
  auto document = parse_codex_config(bytes);
  if (!document) return std::nullopt;
  return std::move(*document);
}

bool keep_login_route(const toml_edit::Document& document, std::string_view base_url) {
  return check_active_codex_profile(document, base_url).ok() && is_managed_codex_provider(document, base_url) &&
         !codex_effective_value(document, "openai_base_url");
}

// Only the top-level table is read here: the profile check already refused an
// active profile that routes elsewhere.
bool api_key_route(const toml_edit::Document& document, std::string_view base_url, const std::optional<Json>& auth) {
  if (!check_active_codex_profile(document, base_url).ok()) return false;
  if (!top_level_string_is(document, "openai_base_url", base_url)) return false;
  const auto provider = document.find({"model_provider"});
  if (provider && provider->as_string() && *provider->as_string() != kOpenAiProviderId) return false;
  if (top_level_string_is(document, "forced_login_method", "chatgpt")) return false;
  return auth && codex_auth_is_api_key(*auth);
}

}  // namespace

Result<CodexReading> read_codex_route(const std::filesystem::path& home, std::string_view gateway_origin) {
  TAVRO_ASSIGN(const std::optional<std::string> config_bytes, read_config_file(home / kConfigFileName));
  TAVRO_ASSIGN(const std::optional<Json> auth, read_json_config(home / kAuthFileName));
  CodexReading reading;
  reading.login_available = auth && codex_login_available(*auth);

  const auto document = codex_document(config_bytes);
  if (!document) return reading;
  reading.route.model = codex_effective_value(*document, "model");
  reading.route.effort = codex_effective_value(*document, "model_reasoning_effort");
  const std::string base_url = codex_gateway_base_url(gateway_origin);
  if (codex_effective_value(*document, "model_provider") == kManagedProviderId) {
    reading.route.route = keep_login_route(*document, base_url);
    reading.preserve_login = reading.route.route;
  } else {
    reading.route.route = api_key_route(*document, base_url, auth);
  }
  return reading;
}

}  // namespace tavro::agents::codex
