#include "core/json.h"

#include <set>
#include <vector>

namespace tavro {
namespace {

struct StructureViolation {
  JsonParseError::Kind kind;
};

template <class J>
Result<std::string> dump_checked(const J& value, int indent) {
  try {
    return value.dump(indent);
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string(e.what()));
  }
}

}  // namespace

void line_column_of(std::string_view text, std::size_t offset, std::size_t& line, std::size_t& column) {
  line = 1;
  column = 1;
  if (offset > text.size()) offset = text.size();
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

std::string JsonParseError::message() const {
  std::string what;
  switch (kind) {
    case Kind::Syntax: what = "invalid JSON"; break;
    case Kind::DuplicateKey: what = "duplicate key in JSON object"; break;
    case Kind::TooDeep: what = "JSON nested too deeply"; break;
  }
  if (line == 0) return what;
  return what + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Result<Json, JsonParseError> parse_json(std::string_view text, JsonParseOptions options) {
  // One key set per open container; arrays hold none.
  std::vector<std::set<std::string>> keys;
  std::vector<bool> is_object;
  auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) -> bool {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        if (static_cast<std::size_t>(depth) + 1 > options.max_depth) {
          throw StructureViolation{JsonParseError::Kind::TooDeep};
        }
        is_object.push_back(event == Json::parse_event_t::object_start);
        keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!keys.empty()) {
          keys.pop_back();
          is_object.pop_back();
        }
        break;
      case Json::parse_event_t::key:
        if (options.reject_duplicate_keys && !keys.empty() &&
            !keys.back().insert(parsed.get<std::string>()).second) {
          throw StructureViolation{JsonParseError::Kind::DuplicateKey};
        }
        break;
      case Json::parse_event_t::value:
        break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true,
                       /*ignore_comments=*/false);
  } catch (const StructureViolation& violation) {
    JsonParseError error;
    error.kind = violation.kind;
    return fail(error);
  } catch (const Json::parse_error& e) {
    JsonParseError error;
    // nlohmann counts the offending byte from 1; point at it.
    line_column_of(text, e.byte == 0 ? 0 : e.byte - 1, error.line, error.column);
    return fail(error);
  } catch (const Json::exception&) {
    return fail(JsonParseError{});
  }
}

Result<std::string> to_compact_json(const Json& value) { return dump_checked(value, -1); }
Result<std::string> to_compact_json(const OrderedJson& value) { return dump_checked(value, -1); }
Result<std::string> to_pretty_json(const Json& value) { return dump_checked(value, 2); }
Result<std::string> to_pretty_json(const OrderedJson& value) { return dump_checked(value, 2); }

}  // namespace tavro
