// Codex's `auth.json`: whether it holds a usable ChatGPT login or the API-key
// sign-in that the program writes, and that sign-in itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace tavro::agents::codex {

inline constexpr std::string_view kAuthFileName = "auth.json";

// The parsed file; a missing file is an empty object. Errors name a position
// only ("invalid_config: ..."): the file holds tokens.
Result<Json> parse_codex_auth(const std::optional<std::string>& bytes);

// tokens.access_token is a non-blank string and auth_mode is absent or "chatgpt".
bool codex_login_available(const Json& auth);

// auth_mode is "apikey" and OPENAI_API_KEY is a non-blank string.
bool codex_auth_is_api_key(const Json& auth);

// The text of the file switched to API-key sign-in with `api_key`: the login's
// tokens and refresh time go, every other key stays.
Result<std::string> api_key_auth_text(Json auth, std::string_view api_key);

}  // namespace tavro::agents::codex
