#include "core/unicode.h"

namespace tavro::unicode {
namespace {

// Length of the maximal subpart starting at `pos` that could begin a valid sequence,
// or 0 when `pos` starts a complete valid sequence whose length goes to `valid_len`.
struct Scan {
  std::size_t valid_len = 0;    // > 0: a valid sequence of this length
  std::size_t invalid_len = 0;  // > 0: a maximal invalid subpart of this length
  char32_t code_point = 0;
};

Scan scan(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {1, 0, b0};
  std::size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0, 1, 0};
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= s.size()) return {0, i, 0};
    const unsigned char b = byte(pos + i);
    const unsigned char l = (i == 1) ? lo : 0x80;
    const unsigned char h = (i == 1) ? hi : 0xBF;
    if (b < l || b > h) return {0, i, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {need + 1, 0, cp};
}

}  // namespace

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::optional<char32_t> decode_at(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const Scan r = scan(text, pos);
  if (r.valid_len == 0) return std::nullopt;
  pos += r.valid_len;
  return r.code_point;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    auto c = decode_at(text, next);
    if (!c || !is_white_space(*c)) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point (at most 4 bytes).
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t next = start;
    auto c = decode_at(text, next);
    if (!c || next != end || !is_white_space(*c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool has_control(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Scan r = scan(text, pos);
    if (r.valid_len == 0) {
      pos += r.invalid_len;
      continue;
    }
    if (is_control(r.code_point)) return true;
    pos += r.valid_len;
  }
  return false;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string lower_for_matching(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Scan r = scan(text, pos);
    if (r.valid_len == 0) {
      out.append(text.substr(pos, r.invalid_len));
      pos += r.invalid_len;
      continue;
    }
    const char32_t c = r.code_point;
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c == 0x212A) {
      out += 'k';
    } else if (c == 0x0130) {
      out += 'i';
      append_utf8(out, 0x0307);
    } else {
      out.append(text.substr(pos, r.valid_len));
    }
    pos += r.valid_len;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Scan r = scan(bytes, pos);
    if (r.valid_len == 0) return false;
    pos += r.valid_len;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Scan r = scan(bytes, pos);
    if (r.valid_len > 0) {
      out.append(bytes.substr(pos, r.valid_len));
      pos += r.valid_len;
    } else {
      out.append("\xEF\xBF\xBD");
      pos += r.invalid_len;
    }
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0, pos = 0;
  while (pos < text.size()) {
    const Scan r = scan(text, pos);
    if (r.valid_len == 0) {
      units += 1;
      pos += r.invalid_len;
      continue;
    }
    units += r.code_point > 0xFFFF ? 2 : 1;
    pos += r.valid_len;
  }
  return units;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0, pos = 0;
  while (pos < text.size()) {
    const Scan r = scan(text, pos);
    pos += r.valid_len ? r.valid_len : r.invalid_len;
    ++count;
  }
  return count;
}

}  // namespace tavro::unicode
