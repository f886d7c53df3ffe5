// The payload rules of each operation, checked before a request is built. The
// page checks many of the same things, but these decide: a payload that fails
// them never reaches the gateway. The rules only read the payload; what is
// forwarded is the operation table's business.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "gateway/gateway_error.h"

namespace tavro::gateway {

// Success, or the "400" (or "API_KEY_004") error of the first rule that fails,
// always with a null status. A payload that is not an object has no members.
Result<void, GatewayError> validate_payload(std::string_view operation, const Json& payload);

// The member's text when it holds a non-blank string (the text itself, untrimmed);
// otherwise "Missing field: <name>".
Result<std::string, GatewayError> require_text_field(const Json& payload, std::string_view name);

// require_text_field, then at most `limit` UTF-16 code units:
// "<name> must be at most <limit> characters".
Result<void, GatewayError> check_max_chars(const Json& payload, std::string_view name, std::size_t limit);

// Both captcha members non-blank, and the code made of ASCII digits only.
Result<void, GatewayError> check_captcha(const Json& payload);

// "open", "closed", "replied" or "processing", exactly.
bool is_ticket_status(const Json& value);

}  // namespace tavro::gateway
