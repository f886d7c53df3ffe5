// The failure of the gateway-family commands. It crosses the command boundary as
// the compact JSON text of this object, keys in ascending byte order.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"

namespace tavro::gateway {

struct GatewayError {
  std::string code;
  std::string message;
  std::optional<int> status;               // the HTTP status, or null
  std::optional<std::string> retry_after;  // `retryAfter`, only when present
  bool session_expired = false;            // `sessionExpired`, only when true

  Json to_json() const;
  std::string to_text() const;
};

// The GatewayError JSON text for a code and message without a status.
std::string gateway_error_text(std::string code, std::string message, std::optional<int> status = std::nullopt);

}  // namespace tavro::gateway
