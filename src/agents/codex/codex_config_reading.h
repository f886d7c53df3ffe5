// Reading the Codex configuration: `config.toml` as a format-keeping document and
// the readings of it that both the connection preview and detection rely on (the
// active profile, the program's own provider table).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/toml/toml_document.h"

namespace tavro::agents::codex {

inline constexpr std::string_view kConfigFileName = "config.toml";
// The provider table that the program owns: model_providers.tavro_connect.
inline constexpr std::string_view kProvidersKey = "model_providers";
inline constexpr std::string_view kManagedProviderId = "tavro_connect";
inline constexpr std::string_view kManagedProviderName = "Tavro Connect";
inline constexpr std::string_view kManagedWireApi = "responses";
inline constexpr std::string_view kOpenAiProviderId = "openai";

// The address Codex sends model traffic to: the gateway's https origin followed by "/v1".
std::string codex_gateway_base_url(std::string_view gateway_origin);

// Bytes of a configuration file as text: refused with "invalid_config: " and the
// offset of the first byte that is not valid UTF-8.
Result<std::string_view> config_text(std::string_view bytes);

// The document of `config.toml`; a missing file is an empty document. Errors name
// a position only ("invalid_config: ..."), never the text, which may hold a key.
Result<toml_edit::Document> parse_codex_config(const std::optional<std::string>& bytes);

// The string under `key` in the active profile (profiles.<profile>) when the
// top-level `profile` string names one that holds the key, else the top-level
// string; none when the chosen item is missing or not a string.
std::optional<std::string> codex_effective_value(const toml_edit::Document& document, std::string_view key);

// An active profile must not route Codex elsewhere: its model_provider,
// openai_base_url and experimental_bearer_token are checked, in that order.
Status check_active_codex_profile(const toml_edit::Document& document, std::string_view gateway_base_url);

// model_providers.tavro_connect is exactly the table the program writes, with a
// non-blank token (tables and inline tables alike).
bool is_managed_codex_provider(const toml_edit::Document& document, std::string_view gateway_base_url);

}  // namespace tavro::agents::codex
