/*
 * Splits an https address into its parts, checking each by hand, and writes pairs in the form
 * encoding. The parser peels the text from its end: fragment, query, then path, until only host
 * and port remain. Percent escapes are checked but never decoded, so the parts keep their spelling
 * apart from the lower-cased host. The first bad part ends the parse with a fixed text that
 * doesn't quote the address. The origin parser runs the same parse and then refuses whatever
 * follows the host and port.
 */
#include "platform/https_url.h"

#include <charconv>

#include "core/unicode.h"

namespace tavro::platform {
namespace {

// Plain ASCII ranges, so no locale plays a part and bytes of non-ASCII text match none of these
// tests.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool is_sub_delim(char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}
bool is_pchar(char c) { return is_unreserved(c) || is_sub_delim(c) || c == ':' || c == '@'; }

// Every character is allowed by `allowed` or starts a well-formed percent escape.
template <class Allowed>
bool all_url_chars(std::string_view text, Allowed allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" at the end is refused, "%41" passes.
      if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) return false;
      i += 2;
    } else if (!allowed(c)) {
      return false;
    }
  }
  return true;
}

// Serves fragments too. "#" is not in the set, so a second "#" in an address is refused.
bool is_query_char(char c) { return is_pchar(c) || c == '/' || c == '?'; }

bool is_ipv6_literal(std::string_view text) {
  // Four characters is the length of "[::]".
  if (text.size() < 4 || text.front() != '[' || text.back() != ']') return false;
  std::string_view inner = text.substr(1, text.size() - 2);
  bool colon = false;
  for (char c : inner) {
    if (c == ':')
      colon = true;
    else if (!is_hex(c) && c != '.')
      return false;
  }
  return colon;
}

// A registered name or IPv4 address: labels of letters, digits and hyphens,
// separated by single dots.
bool is_host_name(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      // Refuses a leading dot and two dots in a row; the check after the loop refuses a trailing
      // one.
      if (label == 0) return false;
      label = 0;
    } else if (is_alpha(c) || is_digit(c) || c == '-') {
      if (++label > 63) return false;
    } else {
      return false;
    }
  }
  return label > 0;
}

Result<std::optional<std::uint16_t>> parse_port(std::string_view text) {
  // Five digits at most keep the value within 99999, so the conversion below cannot overflow. An
  // empty text is the "host:" case.
  if (text.empty() || text.size() > 5) return fail(std::string("invalid port"));
  unsigned value = 0;
  for (char c : text) {
    if (!is_digit(c)) return fail(std::string("invalid port"));
  }
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value == 0 || value > 65535) return fail(std::string("invalid port"));
  return std::optional<std::uint16_t>(static_cast<std::uint16_t>(value));
}

}  // namespace

std::string HttpsUrl::origin() const {
  std::string out = "https://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

bool is_valid_url_path(std::string_view path) {
  return !path.empty() && path.front() == '/' && all_url_chars(path, [](char c) { return is_pchar(c) || c == '/'; });
}

Result<HttpsUrl> parse_https_url(std::string_view text) {
  constexpr std::string_view kScheme = "https://";
  if (text.size() < kScheme.size() || unicode::ascii_lower(text.substr(0, kScheme.size())) != kScheme) {
    return fail(std::string("not an https address"));
  }
  std::string_view rest = text.substr(kScheme.size());
  HttpsUrl url;

  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    const std::string_view fragment = rest.substr(hash + 1);
    if (!all_url_chars(fragment, is_query_char)) return fail(std::string("invalid fragment"));
    url.fragment = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    const std::string_view query = rest.substr(question + 1);
    if (!all_url_chars(query, is_query_char)) return fail(std::string("invalid query"));
    url.query = std::string(query);
    rest = rest.substr(0, question);
  }
  const auto slash = rest.find('/');
  // Without a slash the position is npos, so all that remains is the authority and the path stays
  // empty.
  const std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) {
    const std::string_view path = rest.substr(slash);
    if (!is_valid_url_path(path)) return fail(std::string("invalid path"));
    url.path = std::string(path);
  }

  // Comes before the port split, which would report "user:pw@host" as a bad port.
  if (authority.find('@') != std::string_view::npos) return fail(std::string("user information is not allowed"));
  std::string_view host = authority;
  std::string_view port;
  const auto bracket_end = authority.rfind(']');
  const auto colon = authority.rfind(':');
  // Only a colon after the closing bracket starts a port: "[::1]" has none, "[::1]:8443" has 8443.
  if (colon != std::string_view::npos && (bracket_end == std::string_view::npos || colon > bracket_end)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    TAVRO_ASSIGN(url.port, parse_port(port));
  }
  if (!is_ipv6_literal(host) && !is_host_name(host)) return fail(std::string("invalid host"));
  url.host = unicode::ascii_lower(host);
  return url;
}

Result<HttpsUrl> parse_https_origin(std::string_view text) {
  TAVRO_ASSIGN(HttpsUrl url, parse_https_url(text));
  // The optionals are tested for presence, not content, so a bare "?" or "#" at the end is refused
  // too.
  if (!url.path.empty() || url.query || url.fragment) return fail(std::string("an origin has no path"));
  return url;
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto encode = [&out](std::string_view text) {
    for (char c : text) {
      // "~" is escaped here although paths may hold it, and a literal "+" becomes "%2B", distinct
      // from a space.
      if (is_alpha(c) || is_digit(c) || c == '*' || c == '-' || c == '.' || c == '_') {
        out += c;
      } else if (c == ' ') {
        out += '+';
      } else {
        // A plain char may be negative and would index outside the table. Byte 0xC3 gives 12 and
        // 3, written "%C3".
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
      }
    }
  };
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += '&';
    encode(pairs[i].first);
    out += '=';
    encode(pairs[i].second);
  }
  return out;
}

}  // namespace tavro::platform
