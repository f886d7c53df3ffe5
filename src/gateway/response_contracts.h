// The members that each operation's data must have before the page relies on them.
#pragma once

#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "gateway/gateway_error.h"

namespace tavro::gateway {

// Success, or "contract_error" "Unexpected Tavro response fields". The contracts
// are not in place yet: every answer is accepted.
Result<void, GatewayError> check_response_contract(std::string_view operation, const Json& data);

}  // namespace tavro::gateway
