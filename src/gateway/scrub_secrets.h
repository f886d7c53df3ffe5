// Secrets of a request (the session token, the model key, a password, a
// verification code, a login challenge) never reach the page, not even quoted
// back inside a gateway's error message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gateway/gateway_error.h"

namespace tavro::gateway {

inline constexpr std::string_view kRedacted = "[REDACTED]";

// For each secret in list order (empty ones skipped), every occurrence found left
// to right without overlapping becomes "[REDACTED]", then every occurrence of
// the secret trimmed of white space; the result of one secret is the input of
// the next.
std::string scrub_secrets(std::string_view text, const std::vector<std::string>& secrets);

// Scrubs the error's texts (code, message, retryAfter) as values, before the error
// is serialized: a secret is found however JSON would escape it, and no
// replacement can break the error's JSON text or drop its other members.
GatewayError scrub_error(GatewayError error, const std::vector<std::string>& secrets);

}  // namespace tavro::gateway
