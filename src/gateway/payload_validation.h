// The payload rules of each operation, checked before a request is built.
#pragma once

#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "gateway/gateway_error.h"

namespace tavro::gateway {

// Success, or the "400" (or "API_KEY_004") error of the first rule that fails.
// The rules are not in place yet: every payload passes.
Result<void, GatewayError> validate_payload(std::string_view operation, const Json& payload);

}  // namespace tavro::gateway
