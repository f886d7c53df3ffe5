// Pointing Codex's `config.toml` at the gateway, in one of two ways: the
// program's own provider table beside the user's ChatGPT login, or Codex's
// built-in `openai` provider with the gateway's address.
#pragma once

#include <string_view>

#include "core/result.h"
#include "formats/toml/toml_document.h"

namespace tavro::agents::codex {

enum class CodexMode {
  KeepLogin,  // Codex keeps its ChatGPT login; traffic goes through model_providers.tavro_connect
  ApiKey,     // the `openai` provider at the gateway, auth.json signed in with the key
};

// Sets `key` of the table at `table` (empty: the top level): a missing key is
// appended at the end of the table; a value is replaced keeping the blanks and
// comment around it; a table or array of tables there is replaced whole.
Status merge_toml_item(toml_edit::Document& document, const toml_edit::Path& table, std::string_view key,
                       const toml_edit::Scalar& value);

// Edits the provider settings of the document for the mode, or refuses a
// provider table that is not the program's own or a model_providers that is not
// a table of its own.
Status apply_codex_provider(toml_edit::Document& document, std::string_view api_key, CodexMode mode,
                            std::string_view gateway_base_url);

}  // namespace tavro::agents::codex
