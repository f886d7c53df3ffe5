// The text forms the editor writes for keys and values.
#include <cstdio>

#include "core/unicode.h"
#include "formats/toml/toml_document.h"
#include "formats/toml/toml_syntax.h"

namespace tavro::toml_edit {
namespace {

std::string not_utf8_error() { return local_error("invalid_config", "TOML text must be valid UTF-8"); }

void append_escaped(std::string& out, char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      break;
  }
  // UTF-8 bytes above 0x7F are negative where `char` is signed. Compared without the cast, they
  // would count as control characters and be escaped.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04X", byte);
    out += escape;
    return;
  }
  out.push_back(c);
}

}  // namespace

Result<std::string> format_basic_string(std::string_view text) {
  // Checked on the whole text first, because the loop below works byte by byte and passes
  // multi-byte sequences through unexamined.
  if (!unicode::is_valid_utf8(text)) return fail(not_utf8_error());
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) append_escaped(out, c);
  out.push_back('"');
  return out;
}

Result<std::string> format_key(std::string_view key) {
  // A bare key is plain ASCII under TOML's rules, so this path needs no UTF-8 check.
  if (syntax::is_bare_key(key)) return std::string(key);
  return format_basic_string(key);
}

Result<std::string> format_scalar(const Scalar& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return format_basic_string(*text);
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  return std::string(std::get<bool>(value) ? "true" : "false");
}

std::string describe_path(const Path& path) {
  std::string out;
  for (const auto& key : path) {
    if (!out.empty()) out.push_back('.');
    auto formatted = format_key(key);
    // Messages must be built even for a key that `format_key` refuses, so such a key is shown in a
    // lossy form instead of failing.
    out += formatted ? *formatted : unicode::lossy_utf8(key);
  }
  return out;
}

}  // namespace tavro::toml_edit
