#include "gateway/session_slot.h"

#include <mutex>

namespace tavro::gateway {

SessionRead read_session(Gateway& gateway) {
  std::lock_guard lock(gateway.session_mutex);
  SessionRead read;
  if (gateway.session.session) read.token = gateway.session.session->token;
  read.generation = gateway.session.generation;
  return read;
}

Result<SessionRead, GatewayError> session_token_for_operation(Gateway& gateway, std::string_view) {
  return read_session(gateway);
}

GatewayError on_unauthorized(Gateway&, std::uint64_t, std::uint16_t) {
  return gateway_error("session_changed", "The session has changed");
}

Result<void, GatewayError> accept_login_session(Gateway&, Json& data, std::uint64_t) {
  data = nullptr;
  return fail(gateway_error("unavailable", "Sign-in is not available in this build"));
}

}  // namespace tavro::gateway
