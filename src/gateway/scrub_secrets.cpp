#include "gateway/scrub_secrets.h"

namespace tavro::gateway {

std::string scrub_secrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::string current(text);
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    std::string next;
    std::size_t from = 0;
    for (std::size_t at = current.find(secret); at != std::string::npos; at = current.find(secret, from)) {
      next.append(current, from, at - from);
      next += kRedacted;
      from = at + secret.size();
    }
    next.append(current, from, std::string::npos);
    current = std::move(next);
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
