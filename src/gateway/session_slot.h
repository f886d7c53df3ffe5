// The session slot as the request pipeline uses it. Sign-in, expiry and restore
// are not in place yet: the slot stays as the gateway was built (no session,
// generation 0), so Session operations answer "Login required".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "gateway/gateway.h"
#include "gateway/gateway_error.h"

namespace tavro::gateway {

// The token held when an operation starts, and the generation it travels with.
struct SessionRead {
  std::optional<std::string> token;
  std::uint64_t generation = 0;
};

SessionRead read_session(Gateway& gateway);

// Every operation reads the slot once, after its payload passed its checks.
Result<SessionRead, GatewayError> session_token_for_operation(Gateway& gateway, std::string_view operation);

// A 401 (or an "AUTH_001"/"401" business code) of a session-checked operation.
// Always an error; with no session held it is "session_changed".
GatewayError on_unauthorized(Gateway& gateway, std::uint64_t request_generation, std::uint16_t status);

// Completes a sign-in from the verifyCode data, which must never reach the page
// with its session token. Until sign-in is in place it fails, and the data is dropped.
Result<void, GatewayError> accept_login_session(Gateway& gateway, Json& data, std::uint64_t request_generation);

}  // namespace tavro::gateway
