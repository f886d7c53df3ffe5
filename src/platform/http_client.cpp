#include "platform/http_client.h"

#include "core/unicode.h"
#include "platform/https_url.h"

namespace tavro::platform {
namespace {

bool is_tchar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

const HttpHeader* HttpRequest::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (unicode::ascii_iequals(h.name, name)) return &h;
  }
  return nullptr;
}

std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (unicode::ascii_iequals(key, name)) return value;
  }
  return std::nullopt;
}

bool is_valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_tchar(c)) return false;
  }
  return true;
}

bool is_valid_header_value(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

Result<std::string> request_url(std::string_view origin, const HttpRequest& request) {
  TAVRO_ASSIGN(const HttpsUrl parsed_origin, parse_https_origin(origin));
  if (!is_valid_url_path(request.path)) return fail(std::string("invalid request path"));
  std::string url = parsed_origin.origin() + request.path;
  if (!request.query.empty()) url += "?" + form_urlencode(request.query);
  // The composed address must read back as the same origin and path.
  TAVRO_ASSIGN(const HttpsUrl check, parse_https_url(url));
  if (check.origin() != parsed_origin.origin() || check.path != request.path || check.fragment) {
    return fail(std::string("invalid request address"));
  }
  return url;
}

}  // namespace tavro::platform
