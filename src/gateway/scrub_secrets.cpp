#include "gateway/scrub_secrets.h"

#include "core/unicode.h"

namespace tavro::gateway {
namespace {

std::string scrub_one(std::string current, std::string_view secret) {
  std::string next;
  std::size_t from = 0;
  for (std::size_t at = current.find(secret); at != std::string::npos; at = current.find(secret, from)) {
    next.append(current, from, at - from);
    next += kRedacted;
    from = at + secret.size();
  }
  next.append(current, from, std::string::npos);
  return next;
}

}  // namespace

std::string scrub_secrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::string current(text);
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    current = scrub_one(std::move(current), secret);
    // A secret sent with blanks around it may come back trimmed.
    const std::string_view trimmed = unicode::trim(secret);
    if (!trimmed.empty() && trimmed.size() != secret.size()) current = scrub_one(std::move(current), trimmed);
  }
  return current;
}

GatewayError scrub_error(GatewayError error, const std::vector<std::string>& secrets) {
  error.code = scrub_secrets(error.code, secrets);
  error.message = scrub_secrets(error.message, secrets);
  if (error.retry_after) error.retry_after = scrub_secrets(*error.retry_after, secrets);
  return error;
}

}  // namespace tavro::gateway
