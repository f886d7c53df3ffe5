// The three gateway-family commands. Each answers a JSON value or fails with the
// text of a GatewayError.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "gateway/gateway.h"
#include "gateway/ticket_submission.h"

namespace tavro::gateway {

Result<Json> gateway_request(Gateway& gateway, const std::string& operation, const Json& payload,
                             const std::optional<std::string>& model_key);

// The signed-in user (re-checked against the gateway's profile when one is held),
// or null. The session token is never part of the answer.
Result<Json> session_restore(Gateway& gateway);

Result<Json> create_ticket_with_attachments(Gateway& gateway, const TicketUpload& upload);

}  // namespace tavro::gateway
