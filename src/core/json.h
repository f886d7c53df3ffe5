// The JSON value of every command payload, answer and managed JSON file.
// Objects are std::map-backed, so they list their keys in ascending byte order;
// records with a declared field order use OrderedJson.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace tavro {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

inline constexpr std::size_t kMaxJsonDepth = 128;

struct JsonParseError {
  enum class Kind { Syntax, DuplicateKey, TooDeep };
  Kind kind = Kind::Syntax;
  std::size_t line = 0;    // 1-based; 0 when the position is not known
  std::size_t column = 0;  // 1-based, in bytes
  // Names the position only, never the text: agent files hold keys.
  std::string message() const;
};

struct JsonParseOptions {
  bool reject_duplicate_keys = false;  // otherwise the last value of a key wins
  std::size_t max_depth = kMaxJsonDepth;
  // A number whose value would not be written back with the same digits (an
  // integer beyond 64 bits, -0, 1.50, 1e5) is kept as its own text, so that a
  // rewritten file gives the user's values back as the user wrote them.
  bool keep_number_text = false;
};

// Exactly one JSON value, optionally surrounded by white space. A NUL byte is
// never valid JSON text (inside a string it must be escaped), so a text holding
// one is refused at that byte rather than read up to it.
Result<Json, JsonParseError> parse_json(std::string_view text, JsonParseOptions options = {});

// A number kept as its own text (see keep_number_text): it is written exactly so,
// and is no JSON number to the code that reads the tree.
Json kept_number(std::string_view text);
// The text of a kept number; nothing for any other value.
std::optional<std::string> kept_number_text(const Json& value);

// Compact text: no white space, keys in the object's order. Fails (with the
// serializer's message) on strings that are not valid UTF-8.
Result<std::string> to_compact_json(const Json& value);
Result<std::string> to_compact_json(const OrderedJson& value);

// The pretty form of every managed JSON file: two blanks per level, ": " between
// key and value, {} and [] for empty containers, no line break at the end.
Result<std::string> to_pretty_json(const Json& value);
Result<std::string> to_pretty_json(const OrderedJson& value);

// Line and column (1-based) of a byte offset.
void line_column_of(std::string_view text, std::size_t offset, std::size_t& line, std::size_t& column);

}  // namespace tavro
