// Our own reading of https addresses. The HTTP library's URL parser cannot tell
// an empty "?" or "#" from none, so every address that a client sends to is
// checked here first, and request targets are written here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace tavro::platform {

struct HttpsUrl {
  std::string host;                   // a name, an IPv4 address or a bracketed IPv6 address, lower-cased
  std::optional<std::uint16_t> port;  // as written; none when the address names no port
  std::string path;                   // empty or beginning with "/"
  std::optional<std::string> query;   // the text after "?" (an empty "?" is an empty query)
  std::optional<std::string> fragment;

  // "https://" host [":" port]
  std::string origin() const;
};

// An absolute https address without user information whose every part holds only
// the characters that RFC 3986 allows there (percent escapes well formed). The
// scheme and host are compared without regard to ASCII case.
Result<HttpsUrl> parse_https_url(std::string_view text);

// An https origin: an address with no path, query or fragment (not even a "/").
Result<HttpsUrl> parse_https_origin(std::string_view text);

// True when `path` begins with "/" and holds only path characters (no "?", "#",
// blanks, controls or non-ASCII bytes; percent escapes well formed).
bool is_valid_url_path(std::string_view path);

// The application/x-www-form-urlencoded form of the pairs: ASCII letters, digits
// and "*-._" stay, a space becomes "+", every other byte is "%XX" (upper case),
// "=" between name and value and "&" between pairs.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace tavro::platform
