// Sending one built gateway request and classifying what comes back: a time-out or
// a failed connection, an ended session, the gateway's answer envelope, the
// reshaped model list, the operation's contract.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "gateway/gateway.h"
#include "gateway/gateway_error.h"
#include "gateway/operation_table.h"
#include "platform/http_client.h"

namespace tavro::gateway {

// One request ready to go. The session token is not a member of its own: it
// travels only inside the request's Authorization header.
struct GatewayCall {
  platform::HttpRequest request;
  std::string operation;
  Gateway& gateway;
  std::uint64_t generation = 0;  // the session generation read when the operation started
  AuthMode auth = AuthMode::None;
};

// Sends the request exactly once; the operation's data, or one error.
Result<Json, GatewayError> send_gateway_request(GatewayCall call);

// The error of a request that brought no answer (or could not be built).
GatewayError send_failure_error(std::string_view operation, bool timed_out);

// The first Retry-After value when every byte is printable ASCII or a tab.
std::optional<std::string> retry_after_text(const platform::HttpResponseHead& head);

// The gateway's answer envelope: the data or the error it names. `model_key` marks
// the two model API operations, whose whole body is the data.
Result<Json, GatewayError> read_envelope(std::uint16_t status, const Json& body, bool model_key);

// The model list in the one form the page reads: {"object":"list","data":[...]}
// with an "id" on every object; an error payload becomes {"error":true}.
Json read_models_list(const Json& body);

}  // namespace tavro::gateway
