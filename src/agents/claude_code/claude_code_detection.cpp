#include "agents/claude_code/claude_code_detection.h"

#include "agents/json_config.h"
#include "core/unicode.h"

namespace tavro::agents::claude_code {
namespace {

const Json* string_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? &*found : nullptr;
}

bool non_blank_member(const Json& object, const char* key) {
  const Json* value = string_member(object, key);
  return value != nullptr && !unicode::is_blank(value->get_ref<const std::string&>());
}

}  // namespace

Result<RouteReading> read_claude_code_route(const std::filesystem::path& settings, std::string_view gateway_origin) {
  TAVRO_ASSIGN(const std::optional<Json> document, read_json_config(settings));
  RouteReading reading;
  if (!document || !document->is_object()) return reading;
  const auto env = document->find("env");
  if (env == document->end()) return reading;
  const Json* base_url = string_member(*env, "ANTHROPIC_BASE_URL");
  reading.route = base_url != nullptr && base_url->get_ref<const std::string&>() == gateway_origin &&
                  (non_blank_member(*env, "ANTHROPIC_AUTH_TOKEN") || non_blank_member(*env, "ANTHROPIC_API_KEY"));
  if (const Json* model = string_member(*env, "ANTHROPIC_MODEL")) reading.model = model->get<std::string>();
  return reading;
}

}  // namespace tavro::agents::claude_code
