// The concrete syntax of a TOML document: every line of the text with the exact
// byte spans of its keys, values, comments and line break. Nothing is normalised
// here, so the lines tile the text and an edit can splice bytes in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_error.h"
#include "core/result.h"

namespace tavro::toml_edit::syntax {

inline constexpr std::size_t kMaxDepth = 128;
inline constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// One part of a dotted key; `name` is the unquoted text.
struct KeyPart {
  std::string name;
  Span span;
};

struct Key {
  std::vector<KeyPart> parts;
  Span span;
};

enum class ValueKind { String, Integer, Float, Boolean, DateTime, Array, InlineTable };
enum class StringStyle { Basic, Literal, MultiLineBasic, MultiLineLiteral };

struct Entry;

struct Value {
  ValueKind kind = ValueKind::String;
  Span span;
  StringStyle string_style = StringStyle::Basic;
  std::string string;  // the decoded text of a string
  bool boolean = false;
  std::optional<std::int64_t> integer;  // none when it does not fit 64 bits
  std::vector<Value> elements;          // arrays
  std::vector<Entry> entries;           // inline tables, in text order
};

// `key = value`, on a line of its own or inside an inline table.
struct Entry {
  Key key;
  Value value;
};

enum class LineKind { Blank, Comment, KeyValue, Table, ArrayOfTables };

// One logical line: a multi-line string or array makes it span several physical lines.
struct Line {
  LineKind kind = LineKind::Blank;
  Span span;                 // from the line's first byte through its line break
  std::size_t text_end = 0;  // before the line break, after any comment
  Entry entry;               // KeyValue lines
  Key header;                // Table and ArrayOfTables lines
};

// The root section (lines before the first header) and one section per header.
struct Section {
  std::size_t header_line = kNoIndex;  // none for the root section
  std::size_t first_line = 0;          // the first line after the header
  std::size_t end_line = 0;            // one past the section's last line
  std::vector<std::string> path;       // the header's key, unquoted
  bool array = false;                  // [[header]]
};

struct Syntax {
  std::vector<Line> lines;
  std::vector<Section> sections;  // sections[0] is the root section
  std::string newline = "\n";     // the document's own line break
};

// Parses the structure of TOML 1.0. Lexical details that toml++ checks anyway
// (control characters, date ranges, digit grouping) are not all checked here.
// Nesting deeper than kMaxDepth (tables, dotted keys, arrays) is refused.
Result<Syntax, TomlError> parse_syntax(std::string_view text);

// Helpers on the text of a parsed document.
bool is_bare_key(std::string_view name);
TomlError error_at(std::string_view text, std::size_t offset);

}  // namespace tavro::toml_edit::syntax
