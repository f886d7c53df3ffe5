/*
 * Parses JSON text under limits that nlohmann does not enforce itself, and writes values back as
 * compact or pretty text. Parsing runs through a callback that counts depth, spots repeated keys
 * and may swap a number for its original text, stored as a binary value with a private subtype.
 * The writer recognises that subtype and puts the text out unchanged, so reader and writer must
 * agree on it. Exceptions of nlohmann are turned into failed results in both directions.
 */
#include "core/json.h"

#include <cstdint>
#include <set>
#include <vector>

namespace tavro {
namespace {

// Thrown from the parse callback to stop nlohmann at once; parse_json catches it, so it does not
// reach callers.
struct StructureViolation {
  JsonParseError::Kind kind;
};

// Marks the binary values that stand for kept number texts.
constexpr std::uint64_t kKeptNumberSubtype = 0x4e;  // 'N'

// A binary value without this subtype is not a kept number and goes through nlohmann's own dump.
template <class J>
const std::vector<std::uint8_t>* kept_bytes(const J& value) {
  if (!value.is_binary()) return nullptr;
  const auto& binary = value.get_binary();
  if (!binary.has_subtype() || binary.subtype() != kKeptNumberSubtype) return nullptr;
  return &binary;
}

// The form of nlohmann's own dump (the stored-file form), with kept numbers
// written as their text. Scalars are written by nlohmann itself, so strings and
// numbers come out exactly as before.
template <class J>
void write_value(const J& value, int indent, int level, std::string& out) {
  if (const auto* kept = kept_bytes(value)) {
    out.append(kept->begin(), kept->end());
    return;
  }
  const bool object = value.is_object();
  if (!object && !value.is_array()) {
    out += value.dump();
    return;
  }
  if (value.empty()) {
    out += object ? "{}" : "[]";
    return;
  }
  // A negative indent selects the compact form, which has no line breaks and no blank after the
  // colon.
  const bool pretty = indent >= 0;
  out += object ? '{' : '[';
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!first) out += ',';
    first = false;
    if (pretty) {
      out += '\n';
      // With indent 2, members of the outermost container get 2 blanks and those one level further
      // in get 4; the closing bracket returns to the container's own level.
      out.append(static_cast<std::size_t>(indent * (level + 1)), ' ');
    }
    if (object) {
      // The key goes through dump as a string value so that it is quoted and escaped. Only object
      // iterators have a key, hence the test.
      out += J(it.key()).dump();
      out += pretty ? ": " : ":";
    }
    write_value(*it, indent, level + 1, out);
  }
  if (pretty) {
    out += '\n';
    out.append(static_cast<std::size_t>(indent * level), ' ');
  }
  out += object ? '}' : ']';
}

// Strings that are not valid UTF-8 make dump throw in the middle of writing; the partial text is
// then dropped and only the message is returned.
template <class J>
Result<std::string> dump_checked(const J& value, int indent) {
  try {
    std::string out;
    write_value(value, indent, 0, out);
    return out;
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string(e.what()));
  }
}

// The number tokens of a JSON text in document order: what nlohmann reads as
// numbers, found outside strings. Only called on text that then parses.
std::vector<std::string_view> number_tokens(std::string_view text) {
  // The tokens are views into the text and are valid only as long as it is. For {"a1":[-2.5,1e3]}
  // they are "-2.5" and "1e3"; the digit in the key is skipped with its string.
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Steps over the escaped character, so that \" does not end the string early and shift the
        // later tokens against the parsed numbers.
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      while (i < text.size() && std::string_view("0123456789+-.eE").find(text[i]) != std::string_view::npos) ++i;
      tokens.push_back(text.substr(start, i - start));
    } else {
      ++i;
    }
  }
  return tokens;
}

}  // namespace

void line_column_of(std::string_view text, std::size_t offset, std::size_t& line, std::size_t& column) {
  line = 1;
  column = 1;
  // An offset past the end is taken as the end of the text.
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
    case Kind::Syntax:
      what = "invalid JSON";
      break;
    case Kind::DuplicateKey:
      what = "duplicate key in JSON object";
      break;
    case Kind::TooDeep:
      what = "JSON nested too deeply";
      break;
  }
  // Depth and duplicate key errors carry no position, so their message ends here.
  if (line == 0) return what;
  return what + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Json kept_number(std::string_view text) {
  return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kKeptNumberSubtype);
}

std::optional<std::string> kept_number_text(const Json& value) {
  const auto* kept = kept_bytes(value);
  if (kept == nullptr) return std::nullopt;
  return std::string(kept->begin(), kept->end());
}

Result<Json, JsonParseError> parse_json(std::string_view text, JsonParseOptions options) {
  // nlohmann's reader takes a NUL byte for the end of the text.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    JsonParseError error;
    line_column_of(text, nul, error.line, error.column);
    return fail(error);
  }
  const std::vector<std::string_view> numbers =
      options.keep_number_text ? number_tokens(text) : std::vector<std::string_view>();
  // Index of the token that belongs to the next number the parser reports. Both run in document
  // order, so it must advance for each number, also for those that stay ordinary numbers.
  std::size_t next_number = 0;
  // One key set per open container; arrays hold none.
  std::vector<std::set<std::string>> keys;
  std::vector<bool> is_object;
  auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) -> bool {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        // The depth is 0 for the outermost container, so with a limit of 128 the 128th nested
        // container passes and the 129th is refused.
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
        if (options.reject_duplicate_keys && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) {
          throw StructureViolation{JsonParseError::Kind::DuplicateKey};
        }
        break;
      case Json::parse_event_t::value:
        if (options.keep_number_text && parsed.is_number() && next_number < numbers.size()) {
          const std::string_view written = numbers[next_number++];
          // 1.5 is written back as "1.5" and stays a number, while 1.50 would also come back as
          // "1.5" and is therefore kept as text. The assignment changes the value that nlohmann is
          // about to store.
          if (parsed.dump() != written) parsed = kept_number(written);
        }
        break;
    }
    // False would make nlohmann drop the value from the tree.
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
    // Kind stays at its default, Syntax.
    return fail(error);
  } catch (const Json::exception&) {
    // Other nlohmann errors, such as the range error for 1e999, give no byte offset, so the
    // position stays unknown. This handler must follow the one for parse_error, which is derived
    // from the same base.
    return fail(JsonParseError{});
  }
}

Result<std::string> to_compact_json(const Json& value) { return dump_checked(value, -1); }
Result<std::string> to_compact_json(const OrderedJson& value) { return dump_checked(value, -1); }
Result<std::string> to_pretty_json(const Json& value) { return dump_checked(value, 2); }
Result<std::string> to_pretty_json(const OrderedJson& value) { return dump_checked(value, 2); }

}  // namespace tavro
