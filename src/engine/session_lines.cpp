#include "engine/session_lines.h"

#include "core/json.h"
#include "core/unicode.h"

namespace tavro::engine {
namespace {

// Deeper lines go to nlohmann, whose depth limit decides whether they are JSON.
constexpr std::size_t kFastPathDepth = 64;
constexpr std::size_t kInitialCapacity = 64 * 1024;

bool is_ascii_blank(std::string_view body) { return body.find_first_not_of(" \t\n\f\r") == std::string_view::npos; }

// The rules of a migrated record, on nlohmann's reading of the line.
SessionLine decide(std::string_view body) {
  auto parsed = parse_json(body, {.keep_number_text = true});
  if (!parsed) return SessionLine{SessionLine::Kind::Invalid, {}, {}};
  Json& value = *parsed;
  const SessionLine other{SessionLine::Kind::Other, {}, {}};
  if (!value.is_object()) return other;
  const auto type = value.find("type");
  if (type == value.end() || !type->is_string() || type->get_ref<const std::string&>() != "session_meta") return other;
  const auto payload = value.find("payload");
  if (payload == value.end() || !payload->is_object()) return other;
  const auto provider = payload->find("model_provider");
  if (provider == payload->end() || !provider->is_string()) return other;
  const std::string& name = provider->get_ref<const std::string&>();
  if (unicode::is_blank(name) || name == "openai") return other;

  SessionLine line{SessionLine::Kind::Candidate, {}, {}};
  if (const auto id = payload->find("id"); id != payload->end() && id->is_string())
    line.session_id = id->get<std::string>();
  *provider = "openai";
  auto text = to_compact_json(value);
  if (!text) return SessionLine{SessionLine::Kind::Invalid, {}, {}};
  line.replacement = std::move(*text);
  return line;
}

}  // namespace

SessionLineReader::SessionLineReader() {
  // Without this allocation every line goes to nlohmann, which still decides right.
  if (parser_.allocate(kInitialCapacity, kFastPathDepth) != simdjson::SUCCESS) fast_path_ = false;
}

SessionLine SessionLineReader::read(std::string_view body) {
  if (is_ascii_blank(body)) return SessionLine{SessionLine::Kind::Blank, {}, {}};
  if (!fast_path_) return decide(body);
  simdjson::dom::element document;
  if (parser_.parse(body.data(), body.size(), false).get(document) != simdjson::SUCCESS) return decide(body);
  simdjson::dom::object object;
  if (document.get_object().get(object) != simdjson::SUCCESS) return SessionLine{};
  // A key given twice counts with its last value, as nlohmann reads it.
  bool session_meta = false;
  for (const auto field : object) {
    if (field.key != "type") continue;
    std::string_view type;
    session_meta = field.value.get_string().get(type) == simdjson::SUCCESS && type == "session_meta";
  }
  return session_meta ? decide(body) : SessionLine{};
}

}  // namespace tavro::engine
