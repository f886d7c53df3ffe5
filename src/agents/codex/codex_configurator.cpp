#include "agents/codex/codex_configurator.h"

#include <array>

#include "agents/codex/codex_auth.h"
#include "agents/codex/codex_config_reading.h"
#include "agents/codex/codex_model_catalog.h"
#include "agents/codex/codex_provider.h"
#include "agents/codex/codex_reasoning_effort.h"
#include "core/ids.h"
#include "core/local_error.h"
#include "engine/config_read.h"

namespace tavro::agents::codex {
namespace {

using toml_edit::Document;

// Keys of the active profile that follow the top level when the profile holds them.
constexpr std::array<std::string_view, 5> kMirroredKeys = {"model", "model_reasoning_effort", "model_catalog_json",
                                                           "model_provider", "openai_base_url"};
constexpr std::array<std::string_view, 3> kOverridingVariables = {"OPENAI_BASE_URL", "OPENAI_API_KEY", "CODEX_API_KEY"};

CodexMode mode_of(const Json& payload) {
  const auto flag = payload.find("preserveCodexLogin");
  return flag != payload.end() && *flag == true ? CodexMode::KeepLogin : CodexMode::ApiKey;
}

std::string_view target_provider(CodexMode mode) {
  return mode == CodexMode::KeepLogin ? kManagedProviderId : kOpenAiProviderId;
}

Status require_chatgpt_login(const Document& document, const Json& auth) {
  if (codex_login_available(auth) && codex_effective_value(document, "forced_login_method") != "api") return {};
  return fail(local_error("codex_login_required", "ChatGPT login is missing or disabled"));
}

// Sets, keeps or removes the top-level model_reasoning_effort.
Status set_reasoning_effort(Document& document, const Json& payload, const std::optional<std::string>& current,
                            const Json& default_entry) {
  TAVRO_ASSIGN(const auto effort, choose_reasoning_effort(payload, current, default_entry));
  if (effort) return merge_toml_item(document, {}, "model_reasoning_effort", *effort);
  if (payload.contains("reasoning")) return document.remove({"model_reasoning_effort"});
  return {};
}

// The active profile follows the new top-level values, for the keys it holds.
Status mirror_active_profile(Document& document) {
  const auto profile = document.find({"profile"});
  if (!profile || !profile->as_string()) return {};
  const std::string name(*profile->as_string());
  const auto table = document.find({"profiles", name});
  if (!table || !table->is_table()) return {};
  for (std::string_view key : kMirroredKeys) {
    const toml_edit::Path in_profile = {"profiles", name, std::string(key)};
    if (!document.find(in_profile)) continue;
    if (document.find({std::string(key)})) {
      TAVRO_TRY(document.copy_value({std::string(key)}, in_profile, toml_edit::Replace::KeepDecoration));
    } else {
      TAVRO_TRY(document.remove(in_profile));
    }
  }
  return {};
}

void warn_about_provider_change(const Document& document, CodexMode mode, std::vector<std::string>& warnings) {
  const std::string current =
      codex_effective_value(document, "model_provider").value_or(std::string(kOpenAiProviderId));
  if (current != target_provider(mode))
    warnings.emplace_back("Changing the Codex provider may separate existing history");
}

// Keep-login mode only depends on auth.json; API-key mode signs it in with the key.
Status record_auth(PreviewRecord& record, CodexMode mode, const std::filesystem::path& path,
                   const std::optional<std::string>& bytes, Json auth, std::string_view api_key) {
  if (mode == CodexMode::KeepLogin) {
    record.related_files.push_back({path, bytes ? std::optional<std::string>(sha256_hex(*bytes)) : std::nullopt});
    return {};
  }
  TAVRO_ASSIGN(const std::string text, api_key_auth_text(std::move(auth), api_key));
  record_file_change(record.changes, path, bytes, text);
  return {};
}

void warn_about_environment(const AgentEnvironment& environment, std::vector<std::string>& warnings) {
  for (std::string_view name : kOverridingVariables) {
    if (environment.variable(name)) {
      warnings.push_back("Process environment " + std::string(name) + " may override the saved configuration");
    }
  }
}

}  // namespace

Status configure_codex(const ConnectionRequest& request, PreviewRecord& record, std::string_view gateway_origin) {
  const std::string base_url = codex_gateway_base_url(gateway_origin);
  const std::filesystem::path config_path = request.home / kConfigFileName;
  const std::filesystem::path auth_path = request.home / kAuthFileName;
  const std::filesystem::path catalog_path = request.home / kModelCatalogFileName;

  TAVRO_ASSIGN(const auto config_bytes, read_config_file(config_path));
  TAVRO_ASSIGN(Document document, parse_codex_config(config_bytes));
  const CodexMode mode = mode_of(request.payload);
  TAVRO_ASSIGN(const auto auth_bytes, read_config_file(auth_path));
  TAVRO_ASSIGN(Json auth, parse_codex_auth(auth_bytes));
  if (mode == CodexMode::KeepLogin) TAVRO_TRY(require_chatgpt_login(document, auth));

  warn_about_provider_change(document, mode, record.warnings);
  const std::optional<std::string> current_effort = codex_effective_value(document, "model_reasoning_effort");
  TAVRO_TRY(check_active_codex_profile(document, base_url));

  TAVRO_TRY(merge_toml_item(document, {}, "model", request.default_model));
  TAVRO_TRY(apply_codex_provider(document, request.api_key, mode, base_url));

  TAVRO_ASSIGN(const auto catalog_bytes, read_config_file(catalog_path));
  const Json catalog = build_model_catalog(request.models, request.payload);
  TAVRO_TRY(set_reasoning_effort(document, request.payload, current_effort, catalog.at("models").at(0)));
  TAVRO_ASSIGN(const std::string catalog_text, model_catalog_text(catalog));
  TAVRO_TRY(merge_toml_item(document, {}, "model_catalog_json", catalog_path.string()));
  TAVRO_TRY(mirror_active_profile(document));
  record_file_change(record.changes, catalog_path, catalog_bytes, catalog_text);

  if (mode == CodexMode::ApiKey && document.find({"forced_login_method"})) {
    TAVRO_TRY(document.remove({"forced_login_method"}));
    record.warnings.emplace_back("forced_login_method was removed for API-key mode; original remains backed up");
  }
  record_file_change(record.changes, config_path, config_bytes, document.text());

  TAVRO_TRY(record_auth(record, mode, auth_path, auth_bytes, std::move(auth), request.api_key));
  warn_about_environment(request.environment, record.warnings);
  return {};
}

Configurator codex_configurator() {
  return [](const ConnectionRequest& request, PreviewRecord& record) {
    return configure_codex(request, record, request.gateway_origin);
  };
}

}  // namespace tavro::agents::codex
