// The failure of every gateway and session operation. Inside the program it is a
// record; it crosses the command boundary as the compact JSON text of the record,
// members in ascending byte order (code, message, retryAfter, sessionExpired,
// status), absent optional members left out, an absent status written as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"

namespace tavro::gateway {

struct GatewayError {
  std::string code;
  std::string message;
  std::optional<std::uint16_t> status;     // the HTTP status, or null
  std::optional<std::string> retry_after;  // `retryAfter`, only when present
  bool session_expired = false;            // `sessionExpired`, only when true

  Json to_json() const;
  std::string to_text() const;
};

// An error with exactly a code, a message and a status.
GatewayError gateway_error(std::string code, std::string message, std::optional<std::uint16_t> status = std::nullopt);

// The text of gateway_error(code, message, status).
std::string gateway_error_text(std::string code, std::string message,
                               std::optional<std::uint16_t> status = std::nullopt);

}  // namespace tavro::gateway
