/*
 * Reads a TOML text in one forward pass into lines with byte spans, then groups the lines into
 * sections. A single cursor, pos_, is shared by all the parsing methods: each starts at it and
 * leaves it just after what it consumed. Failure travels as a false return with the offset kept in
 * error_, which run turns into a line and column. Values recurse through arrays and inline tables,
 * and a depth passed down the calls bounds that recursion. Decoded strings are copied out, so the
 * result holds offsets and owned text but no views.
 */
#include "formats/toml/toml_syntax.h"

#include <utility>

#include "core/json.h"
#include "core/unicode.h"

namespace tavro::toml_edit::syntax {
namespace {

bool is_bare_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Characters of an unquoted scalar: numbers, booleans, dates and times.
bool is_scalar_char(char c) { return is_bare_char(c) || c == '+' || c == '.' || c == ':'; }

// Returns -1 for a character that is no hex digit. Decimal, octal and binary callers use it too
// and compare the result with their base.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of an integer token (sign, base prefix, underscores); none when it
// does not fit 64 bits or holds no digit.
std::optional<std::int64_t> integer_value(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  unsigned base = 10;
  if (token.size() > 1 && token[0] == '0' && (token[1] == 'x' || token[1] == 'o' || token[1] == 'b')) {
    base = token[1] == 'x' ? 16 : token[1] == 'o' ? 8 : 2;
    token.remove_prefix(2);
  }
  // The magnitude is built unsigned, since the negative side reaches one further: 2^63 for a minus
  // sign, 2^63 - 1 otherwise.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  bool any = false;
  for (char c : token) {
    if (c == '_') continue;
    const int digit = hex_digit(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return std::nullopt;
    // Tests for overflow before multiplying. For 9223372036854775808 the value is
    // 922337203685477580 when the last digit 8 arrives; (limit - 8) / 10 is 922337203685477579, so
    // the token is refused. With a minus sign the limit is one higher, the quotient is
    // 922337203685477580 and the digit fits.
    if (value > (limit - static_cast<unsigned>(digit)) / base) return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
    any = true;
  }
  if (!any) return std::nullopt;
  // 2^63 has no positive int64 counterpart to negate, so INT64_MIN is returned directly.
  if (negative) return value == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(value);
  return static_cast<std::int64_t>(value);
}

bool looks_like_date(std::string_view token) {
  return token.size() >= 10 && is_digit(token[0]) && is_digit(token[1]) && is_digit(token[2]) && is_digit(token[3]) &&
         token[4] == '-';
}

// Chooses the kind from the token's shape, and the order of tests matters. A base prefix is tested
// before the exponent letters, so 0xE5 is an integer while 1e5 is a float. Anything unrecognised
// falls through to Integer, where integer_value refuses a word such as foo.
ValueKind scalar_kind(std::string_view token) {
  std::string_view unsigned_token = token;
  if (!unsigned_token.empty() && (unsigned_token[0] == '+' || unsigned_token[0] == '-')) {
    unsigned_token.remove_prefix(1);
  }
  if (unsigned_token == "inf" || unsigned_token == "nan") return ValueKind::Float;
  if (token.find(':') != std::string_view::npos || looks_like_date(token)) return ValueKind::DateTime;
  if (unsigned_token.size() > 1 && unsigned_token[0] == '0' &&
      (unsigned_token[1] == 'x' || unsigned_token[1] == 'o' || unsigned_token[1] == 'b')) {
    return ValueKind::Integer;
  }
  if (token.find_first_of(".eE") != std::string_view::npos) return ValueKind::Float;
  return ValueKind::Integer;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Each pass starts where the last line ended, so the line spans cover the text without gaps or
  // overlaps. An empty text gives no lines but still a root section.
  Result<Syntax, TomlError> run() {
    Syntax syntax;
    syntax.newline = detect_newline();
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // the BOM belongs to the first line
    std::size_t line_start = 0;
    // A text of a BOM alone still makes one (blank) line.
    while (pos_ < text_.size() || line_start < pos_) {
      Line line;
      if (!parse_line(line)) return fail(error_at(text_, error_));
      line.span = {line_start, pos_};
      syntax.lines.push_back(std::move(line));
      line_start = pos_;
    }
    build_sections(syntax);
    return syntax;
  }

 private:
  // The first line feed decides for the whole document, even if later lines end differently. A
  // text without one gets "\n".
  std::string detect_newline() const {
    const auto lf = text_.find('\n');
    if (lf != std::string_view::npos && lf > 0 && text_[lf - 1] == '\r') return "\r\n";
    return "\n";
  }

  static void build_sections(Syntax& syntax) {
    syntax.sections.push_back(Section{});
    for (std::size_t i = 0; i < syntax.lines.size(); ++i) {
      const Line& line = syntax.lines[i];
      if (line.kind != LineKind::Table && line.kind != LineKind::ArrayOfTables) continue;
      syntax.sections.back().end_line = i;
      Section section;
      section.header_line = i;
      section.first_line = i + 1;
      section.array = line.kind == LineKind::ArrayOfTables;
      for (const auto& part : line.header.parts) section.path.push_back(part.name);
      syntax.sections.push_back(std::move(section));
    }
    syntax.sections.back().end_line = syntax.lines.size();
  }

  // Records where parsing stopped and returns false, so a caller can fail in one statement.
  // Callers must pass the false straight up, or a later failure would replace the offset.
  bool failed(std::size_t at) {
    error_ = at;
    return false;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  // Past the end this gives '\0', which matches no TOML punctuation, so lookahead needs no bounds
  // test. A text may itself contain that byte, so the end is recognised by at_end, not by this
  // value.
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool starts_with(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }
  // A carriage return counts only together with a line feed; alone it is no line break.
  bool at_line_break() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }
  // Call this only when at_line_break holds, since it steps over one or two bytes without checking
  // the second.
  void skip_line_break() { pos_ += peek() == '\r' ? 2 : 1; }

  void skip_comment() {
    while (!at_end() && peek() != '\n' && !(peek() == '\r' && peek(1) == '\n')) ++pos_;
  }

  // Blanks, an optional comment, then the line break or the end of the text.
  bool finish_line(Line& line) {
    skip_blanks();
    if (peek() == '#') skip_comment();
    line.text_end = pos_;
    if (at_end()) return true;
    // Something is left after the key, value or header, as in a = 1 b, and the error points at it.
    if (!at_line_break()) return failed(pos_);
    skip_line_break();
    return true;
  }

  bool parse_line(Line& line) {
    skip_blanks();
    if (at_end() || at_line_break()) {
      line.kind = LineKind::Blank;
      return finish_line(line);
    }
    if (peek() == '#') {
      line.kind = LineKind::Comment;
      return finish_line(line);
    }
    if (peek() == '[') return parse_header(line);
    line.kind = LineKind::KeyValue;
    // Keys below a header start at the header's depth, so [a.b] followed by c.d = 1 counts four
    // levels before the value.
    if (!parse_entry(line.entry, section_depth_)) return false;
    return finish_line(line);
  }

  bool parse_header(Line& line) {
    // The two brackets must touch, both here and at the close: [ [a] ] is not read as an array of
    // tables.
    const bool array = peek(1) == '[';
    line.kind = array ? LineKind::ArrayOfTables : LineKind::Table;
    pos_ += array ? 2 : 1;
    skip_blanks();
    if (!parse_key(line.header, 0)) return false;
    skip_blanks();
    if (!starts_with(array ? "]]" : "]")) return failed(pos_);
    pos_ += array ? 2 : 1;
    // Remembered for the key lines that follow, until the next header replaces it. The header's
    // own key is counted from 0.
    section_depth_ = line.header.parts.size();
    return finish_line(line);
  }

  bool parse_entry(Entry& entry, std::size_t depth) {
    if (!parse_key(entry.key, depth)) return false;
    skip_blanks();
    if (peek() != '=') return failed(pos_);
    ++pos_;
    skip_blanks();
    return parse_value(entry.value, depth + entry.key.parts.size());
  }

  // Reads a dotted key, allowing blanks around the dots. Under a three-part header, depth is 3 and
  // the key may have 125 parts, but parse_value then refuses depth 128, so an entry can use at
  // most 124.
  bool parse_key(Key& key, std::size_t depth) {
    key.span.begin = pos_;
    while (true) {
      if (depth + key.parts.size() >= kMaxDepth) return failed(pos_);
      KeyPart part;
      if (!parse_simple_key(part)) return false;
      key.parts.push_back(std::move(part));
      key.span.end = pos_;
      const std::size_t after = pos_;
      skip_blanks();
      if (peek() != '.') {
        // Blanks skipped while looking for a dot are given back, so the span of the key ends at
        // its last part and the caller skips them itself.
        pos_ = after;
        return true;
      }
      ++pos_;
      skip_blanks();
    }
  }

  bool parse_simple_key(KeyPart& part) {
    part.span.begin = pos_;
    if (peek() == '"') {
      if (!parse_basic_string(part.name)) return false;
    } else if (peek() == '\'') {
      if (!parse_literal_string(part.name)) return false;
    } else {
      while (!at_end() && is_bare_char(peek())) part.name.push_back(text_[pos_++]);
      // Only a bare key must not be empty; a quoted "" is accepted as a name.
      if (part.name.empty()) return failed(pos_);
    }
    part.span.end = pos_;
    return true;
  }

  bool parse_value(Value& value, std::size_t depth) {
    if (depth >= kMaxDepth) return failed(pos_);
    value.span.begin = pos_;
    bool ok = true;
    // Three quotes are tested before one, otherwise the opening """ would be read as an empty
    // string followed by a stray quote.
    if (starts_with("\"\"\"")) {
      value.kind = ValueKind::String;
      value.string_style = StringStyle::MultiLineBasic;
      ok = parse_multi_line_basic(value.string);
    } else if (peek() == '"') {
      value.kind = ValueKind::String;
      value.string_style = StringStyle::Basic;
      ok = parse_basic_string(value.string);
    } else if (starts_with("'''")) {
      value.kind = ValueKind::String;
      value.string_style = StringStyle::MultiLineLiteral;
      ok = parse_multi_line_literal(value.string);
    } else if (peek() == '\'') {
      value.kind = ValueKind::String;
      value.string_style = StringStyle::Literal;
      ok = parse_literal_string(value.string);
    } else if (peek() == '[') {
      value.kind = ValueKind::Array;
      // Array elements are one level deeper than the array. Inline tables pass the depth on
      // unchanged because parse_entry adds the parts of each key, at least one, so both forms of
      // nesting reach kMaxDepth.
      ok = parse_array(value, depth + 1);
    } else if (peek() == '{') {
      value.kind = ValueKind::InlineTable;
      ok = parse_inline_table(value, depth);  // its keys count the levels
    } else {
      ok = parse_scalar(value);
    }
    value.span.end = pos_;
    return ok;
  }

  bool parse_scalar(Value& value) {
    const std::size_t begin = pos_;
    while (!at_end() && is_scalar_char(peek())) ++pos_;
    // A date and a time may be separated by one blank: 1979-05-27 07:32:00.
    if (pos_ - begin == 10 && looks_like_date(text_.substr(begin, 10)) && peek() == ' ' && is_digit(peek(1)) &&
        is_digit(peek(2)) && peek(3) == ':') {
      ++pos_;
      while (!at_end() && is_scalar_char(peek())) ++pos_;
    }
    const std::string_view token = text_.substr(begin, pos_ - begin);
    // No scalar character at all, as after a = with nothing behind it or for a missing array
    // element.
    if (token.empty()) return failed(begin);
    if (token == "true" || token == "false") {
      value.kind = ValueKind::Boolean;
      value.boolean = token == "true";
      return true;
    }
    value.kind = scalar_kind(token);
    if (value.kind == ValueKind::Integer) {
      value.integer = integer_value(token);
      if (!value.integer) return failed(begin);
    }
    return true;
  }

  // Skips blanks, line breaks and comments between the elements of an array.
  bool skip_array_space() {
    while (true) {
      skip_blanks();
      if (peek() == '#') {
        skip_comment();
      } else if (at_line_break()) {
        skip_line_break();
      } else {
        return true;
      }
    }
  }

  // The bracket test at the top of the loop accepts both [] and a trailing comma, as in [1, 2,]. A
  // comma without an element before it fails in parse_value.
  bool parse_array(Value& value, std::size_t depth) {
    ++pos_;
    while (true) {
      skip_array_space();
      if (peek() == ']') break;
      Value element;
      if (!parse_value(element, depth)) return false;
      value.elements.push_back(std::move(element));
      skip_array_space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != ']') return failed(pos_);
      break;
    }
    ++pos_;
    return true;
  }

  // Unlike an array, only blanks are skipped between entries, so a line break there fails. The
  // closing brace is tested for an empty table before the loop and not after a comma, so {a = 1,}
  // fails on the missing key.
  bool parse_inline_table(Value& value, std::size_t depth) {
    ++pos_;
    skip_blanks();
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      Entry entry;
      if (!parse_entry(entry, depth)) return false;
      value.entries.push_back(std::move(entry));
      skip_blanks();
      if (peek() == ',') {
        ++pos_;
        skip_blanks();
        continue;
      }
      if (peek() != '}') return failed(pos_);
      ++pos_;
      return true;
    }
  }

  // \uXXXX and \UXXXXXXXX: a Unicode scalar value.
  bool parse_unicode_escape(std::string& out, std::size_t digits) {
    char32_t c = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const int digit = hex_digit(peek());
      if (digit < 0) return failed(pos_);
      // At most eight hex digits are read, which fill 32 bits exactly, so this does not overflow.
      c = c * 16 + static_cast<char32_t>(digit);
      ++pos_;
    }
    // Surrogates are refused even in pairs; a character beyond U+FFFF has to be written with the
    // eight-digit form, such as \U0001F600.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return failed(pos_);
    unicode::append_utf8(out, c);
    return true;
  }

  // After the backslash.
  bool parse_escape(std::string& out) {
    const char c = peek();
    ++pos_;
    switch (c) {
      case 'b':
        out.push_back('\b');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case '"':
        out.push_back('"');
        return true;
      case '\\':
        out.push_back('\\');
        return true;
      case 'u':
        return parse_unicode_escape(out, 4);
      case 'U':
        return parse_unicode_escape(out, 8);
      default:
        return failed(pos_ - 1);
    }
  }

  bool parse_basic_string(std::string& out) {
    ++pos_;
    while (true) {
      // A single-line string may not contain a raw line feed or carriage return, which also keeps
      // an unclosed quote from swallowing the next lines.
      if (at_end() || peek() == '\n' || peek() == '\r') return failed(pos_);
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        ++pos_;
        // Escapes are consumed whole, so an escaped quote never reaches the closing test above.
        if (!parse_escape(out)) return false;
        continue;
      }
      out.push_back(c);
      ++pos_;
    }
  }

  // A backslash is ordinary text here, so a single quote cannot be written inside such a string.
  bool parse_literal_string(std::string& out) {
    ++pos_;
    while (true) {
      if (at_end() || peek() == '\n' || peek() == '\r') return failed(pos_);
      const char c = text_[pos_++];
      if (c == '\'') return true;
      out.push_back(c);
    }
  }

  // At a run of closing quotes: a run of 3 to 5 ends the string, the quotes
  // beyond the third belonging to its text.
  bool close_multi_line(char quote, std::string& out, bool& closed) {
    std::size_t run = 0;
    while (peek(run) == quote) ++run;
    if (run < 3) {
      out.append(run, quote);
      pos_ += run;
      closed = false;
      return true;
    }
    if (run > 5) return failed(pos_);
    out.append(run - 3, quote);
    pos_ += run;
    closed = true;
    return true;
  }

  // A line break inside a multi-line string reads as "\n", as toml++ reads it.
  bool take_line_break(std::string& out) {
    if (peek() == '\r') {
      if (peek(1) != '\n') return failed(pos_);
      ++pos_;
    }
    ++pos_;
    out.push_back('\n');
    return true;
  }

  // A break directly after the opening quotes is not part of the string; a second one is.
  void skip_first_line_break() {
    if (at_line_break()) skip_line_break();
  }

  bool parse_multi_line_basic(std::string& out) {
    pos_ += 3;
    skip_first_line_break();
    while (true) {
      if (at_end()) return failed(pos_);
      const char c = peek();
      if (c == '"') {
        bool closed = false;
        if (!close_multi_line('"', out, closed)) return false;
        if (closed) return true;
      } else if (c == '\\') {
        ++pos_;
        // White space after the backslash has to be recognised before parse_escape, which would
        // refuse it as an unknown escape.
        if (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') {
          if (!skip_line_ending_backslash()) return false;
        } else if (!parse_escape(out)) {
          return false;
        }
      } else if (c == '\n' || c == '\r') {
        if (!take_line_break(out)) return false;
      } else {
        out.push_back(c);
        ++pos_;
      }
    }
  }

  // A backslash at the end of a line drops the line break and the white space after it.
  bool skip_line_ending_backslash() {
    skip_blanks();
    // Only blanks may stand between the backslash and the break, so a backslash, a blank and then
    // text is an error.
    if (!at_line_break()) return failed(pos_);
    // Runs over blank lines as well, up to the next visible character or the closing quotes.
    while (peek() == ' ' || peek() == '\t' || at_line_break()) {
      if (at_line_break()) {
        skip_line_break();
      } else {
        ++pos_;
      }
    }
    return true;
  }

  // Shares the quote runs and line breaks with the basic form but copies backslashes as they are.
  bool parse_multi_line_literal(std::string& out) {
    pos_ += 3;
    skip_first_line_break();
    while (true) {
      if (at_end()) return failed(pos_);
      const char c = peek();
      if (c == '\'') {
        bool closed = false;
        if (!close_multi_line('\'', out, closed)) return false;
        if (closed) return true;
      } else if (c == '\n' || c == '\r') {
        if (!take_line_break(out)) return false;
      } else {
        out.push_back(c);
        ++pos_;
      }
    }
  }

  // A view, so the caller's text must outlive the parser.
  std::string_view text_;
  std::size_t pos_ = 0;
  // Meaningful only after a method has returned false.
  std::size_t error_ = 0;
  std::size_t section_depth_ = 0;
};

}  // namespace

bool is_bare_key(std::string_view name) {
  // An empty name has no bare form and must be quoted.
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_bare_char(c)) return false;
  }
  return true;
}

// Spans are kept as byte offsets, and line and column are worked out only when an error has to be
// reported.
TomlError error_at(std::string_view text, std::size_t offset) {
  TomlError error;
  line_column_of(text, offset, error.line, error.column);
  return error;
}

Result<Syntax, TomlError> parse_syntax(std::string_view text) { return Parser(text).run(); }

}  // namespace tavro::toml_edit::syntax
