#include "platform/bridge_codec.h"

#include "core/unicode.h"

namespace tavro::platform {
namespace {

// A JavaScript string literal: the JSON form with everything outside ASCII escaped.
std::string js_string(const std::string& text) { return Json(unicode::lossy_utf8(text)).dump(-1, ' ', true); }

bool read_id(const Json& value, std::uint64_t& out) {
  if (!value.is_number_unsigned() && !value.is_number_integer()) return false;
  if (value.is_number_integer() && value.get<std::int64_t>() < 0) return false;
  out = value.get<std::uint64_t>();
  return out > 0;
}

// The [name, value] pairs of the call's headers; anything else in the list is
// passed over.
PageHeaders read_headers(const Json& envelope) {
  PageHeaders headers;
  auto list = envelope.find("headers");
  if (list == envelope.end() || !list->is_array()) return headers;
  for (const auto& pair : *list) {
    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
      headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  return headers;
}

}  // namespace

Result<BridgeEnvelope> decode_envelope(std::string_view message, std::string_view token) {
  auto parsed = parse_json(message);
  if (!parsed || !parsed->is_object()) return fail(std::string("not a bridge envelope"));
  const Json& envelope = *parsed;
  auto text_of = [&](const char* key) -> const std::string* {
    auto it = envelope.find(key);
    return it != envelope.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* sent_token = text_of("token");
  if (sent_token == nullptr || token.empty() || *sent_token != token) return fail(std::string("bridge token refused"));
  BridgeEnvelope out;
  auto id = envelope.find("id");
  const std::string* command = text_of("command");
  if (id == envelope.end() || !read_id(*id, out.id) || command == nullptr) {
    return fail(std::string("not a bridge envelope"));
  }
  out.command = *command;

  out.headers = read_headers(envelope);

  if (const std::string* raw = text_of("raw")) {
    RawRequest request;
    auto bytes = decode_base64(*raw);
    if (!bytes) {
      out.args_error = "invalid args: the raw body is not base64";
    } else {
      request.body = std::move(*bytes);
    }
    out.args = std::move(request);
    return out;
  }

  const std::string* args = text_of("args");
  if (args == nullptr) return fail(std::string("not a bridge envelope"));
  if (auto channels = envelope.find("channels"); channels != envelope.end() && channels->is_array()) {
    for (const auto& channel : *channels) {
      std::uint64_t channel_id = 0;
      if (read_id(channel, channel_id)) out.channels.insert(channel_id);
    }
  }
  auto value = parse_json(*args);
  if (!value) {
    out.args_error = "invalid args: " + value.error().message();
    out.args = Json::object();
  } else {
    out.args = std::move(*value);
  }
  return out;
}

bool is_own_page_uri(std::string_view uri) {
  const std::string prefix = std::string(kPageOrigin) + "/";
  return uri.size() >= prefix.size() && uri.substr(0, prefix.size()) == prefix;
}

std::string settle_script(std::uint64_t call_id, bool ok, const std::string& text) {
  return "window.__TAVRO__.__settle(" + std::to_string(call_id) + "," +
         (ok ? "true," + text : "false," + js_string(text)) + ");";
}

std::string channel_message_script(std::uint64_t channel_id, const std::string& json_text) {
  return "window.__TAVRO__.__message(" + std::to_string(channel_id) + "," + json_text + ");";
}

std::string bridge_script_with_token(std::string_view script_template, std::string_view token) {
  constexpr std::string_view kTokenMarker = "@TAVRO_BRIDGE_TOKEN@";
  std::string script(script_template);
  const auto at = script.find(kTokenMarker);
  if (at != std::string::npos) script.replace(at, kTokenMarker.size(), token);
  return script;
}

std::string unknown_command_error(std::string_view command) {
  return "command " + unicode::lossy_utf8(command) + " not found";
}

}  // namespace tavro::platform
