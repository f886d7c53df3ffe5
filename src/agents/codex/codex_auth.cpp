#include "agents/codex/codex_auth.h"

#include "agents/codex/codex_config_reading.h"
#include "core/local_error.h"
#include "core/unicode.h"

namespace tavro::agents::codex {
namespace {

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool non_blank_string(const Json* value) {
  return value != nullptr && value->is_string() && !unicode::is_blank(value->get_ref<const std::string&>());
}

}  // namespace

Result<Json> parse_codex_auth(const std::optional<std::string>& bytes) {
  if (!bytes) return Json::object();
  TAVRO_ASSIGN(const std::string_view text, config_text(*bytes));
  auto parsed = parse_json(text, {.keep_number_text = true});
  if (!parsed) return fail(with_json_error_context("invalid_config", parsed.error()));
  return std::move(parsed).value();
}

bool codex_login_available(const Json& auth) {
  const Json* tokens = member(auth, "tokens");
  if (tokens == nullptr || !non_blank_string(member(*tokens, "access_token"))) return false;
  const Json* mode = member(auth, "auth_mode");
  return mode == nullptr || *mode == "chatgpt";
}

bool codex_auth_is_api_key(const Json& auth) {
  const Json* mode = member(auth, "auth_mode");
  return mode != nullptr && *mode == "apikey" && non_blank_string(member(auth, "OPENAI_API_KEY"));
}

Result<std::string> api_key_auth_text(Json auth, std::string_view api_key) {
  if (!auth.is_object()) return fail(local_error("invalid_config", "auth.json must be an object"));
  auth.erase("tokens");
  auth.erase("last_refresh");
  auth["auth_mode"] = "apikey";
  auth["OPENAI_API_KEY"] = std::string(api_key);
  auto text = to_pretty_json(auth);
  if (!text) return fail(with_message_error_context("invalid_config", text.error()));
  return text;
}

}  // namespace tavro::agents::codex
