#include "formats/yaml/yaml_scalar_text.h"

#include <charconv>
#include <cmath>

#include "core/unicode.h"

namespace tavro::yaml {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Characters that a writer never leaves literal: they would read as a tag, an
// anchor, an alias, a comment or a merge key to the program's own tag test.
bool is_reference_character(char32_t c) { return c == '!' || c == '&' || c == '*' || c == '#' || c == '<'; }

// Characters that may start a YAML indicator; a plain string never begins with one.
bool is_leading_indicator(char32_t c) {
  switch (c) {
    case '-':
    case '?':
    case ':':
    case ',':
    case '[':
    case ']':
    case '{':
    case '}':
    case '#':
    case '&':
    case '*':
    case '!':
    case '|':
    case '>':
    case '\'':
    case '"':
    case '%':
    case '@':
    case '`':
      return true;
    default:
      return false;
  }
}

bool is_flow_indicator(char32_t c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }

// Printable characters that need no escape. Line and paragraph separators and
// the byte-order mark are breaks or invisible to some readers.
bool is_literal_character(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return true;
  if (c < 0xA0) return false;
  return c != 0x2028 && c != 0x2029 && c != 0xFEFF && c != 0xFFFE && c != 0xFFFF;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Texts that some YAML 1.1 or 1.2 reader takes for a null, boolean, number,
// timestamp or special key. Deliberately broad: everything that starts like a
// number is quoted.
bool may_read_as_non_string(std::string_view text) {
  const std::string lower = unicode::ascii_lower(text);
  for (std::string_view word : {"y", "n", "yes", "no", "true", "false", "on", "off", "null", "~", "="}) {
    if (lower == word) return true;
  }
  std::string_view unsigned_part = text;
  if (unsigned_part[0] == '+' || unsigned_part[0] == '-') unsigned_part.remove_prefix(1);
  if (unsigned_part.empty()) return false;
  if (is_ascii_digit(unsigned_part[0])) return true;
  if (unsigned_part[0] == '.') {
    if (unsigned_part.size() == 1 || is_ascii_digit(unsigned_part[1]) || unsigned_part[1] == '.') return true;
    const std::string special = unicode::ascii_lower(unsigned_part);
    return special == ".inf" || special == ".nan";
  }
  return false;
}

void append_escape(std::string& out, char prefix, char32_t c, int digits) {
  out += '\\';
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(c >> shift) & 0xF];
}

}  // namespace

bool can_write_plain(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  char32_t first = 0;
  char32_t last = 0;
  while (pos < text.size()) {
    const bool at_start = pos == 0;
    const auto c = unicode::decode_at(text, pos);
    if (!c || !is_literal_character(*c) || is_reference_character(*c) || is_flow_indicator(*c)) return false;
    if (last == ':' && *c == ' ') return false;
    if (at_start) first = *c;
    last = *c;
  }
  if (is_leading_indicator(first) || unicode::is_white_space(first) || unicode::is_white_space(last)) return false;
  if (last == ':') return false;
  return !may_read_as_non_string(text);
}

std::optional<std::string> double_quoted(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto c = unicode::decode_at(text, pos);
    if (!c) return std::nullopt;
    switch (*c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      default:
        break;
    }
    if (is_reference_character(*c) || *c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) {
      append_escape(out, 'x', *c, 2);
    } else if (!is_literal_character(*c)) {
      append_escape(out, 'u', *c, 4);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out += '"';
  return out;
}

std::optional<std::string> string_text(std::string_view text) {
  if (can_write_plain(text)) return std::string(text);
  return double_quoted(text);
}

std::string int_text(std::int64_t value) { return std::to_string(value); }

std::string float_text(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  const auto exponent = text.find('e');
  const auto mantissa_end = exponent == std::string::npos ? text.size() : exponent;
  if (text.find('.') == std::string::npos) text.insert(mantissa_end, ".0");
  return text;
}

}  // namespace tavro::yaml
