#include "engine/secret_masking.h"

#include <array>

#include "core/unicode.h"

namespace tavro::engine {
namespace {

// Words that mark a line as holding a secret, found anywhere in the lower-cased
// line (also inside longer words). Besides the names of the gateway's own keys,
// users' files hold other credentials: bearer tokens, private and access keys.
constexpr std::array<std::string_view, 11> kSecretWords{
    "api_key", "apikey", "token",      "secret",      "password",   "authorization",
    "api-key", "bearer", "credential", "private_key", "access_key",
};

bool names_secret(std::string_view line) {
  // The words are ASCII, and the only characters whose full lower case holds
  // ASCII letters are the ones lower_for_matching maps; every other character
  // cannot take part in a match, so this equals a test on the full lower case.
  const std::string lowered = unicode::lower_for_matching(line);
  for (const auto word : kSecretWords) {
    if (lowered.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string keep_before(std::string_view line, std::size_t sign) {
  std::string masked(line.substr(0, sign + 1));
  masked.append(" \"").append(kMaskBullets).append("\"");
  return masked;
}

}  // namespace

std::string mask_secret_line(std::string_view line) {
  if (!names_secret(line)) return std::string(line);
  if (const auto equals = line.find('='); equals != std::string_view::npos) return keep_before(line, equals);
  if (const auto colon = line.find(':'); colon != std::string_view::npos) return keep_before(line, colon);
  return std::string(kMaskBullets);
}

std::string mask_secret_lines(std::string_view text) {
  std::string masked;
  masked.reserve(text.size());
  bool first = true;
  while (!text.empty()) {
    const auto feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!first) masked += '\n';
    first = false;
    masked += mask_secret_line(line);
  }
  return masked;
}

}  // namespace tavro::engine
