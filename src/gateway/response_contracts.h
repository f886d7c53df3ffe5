// The members that each operation's data must have, and of which kind, before the
// page may rely on them. Data passes whole and unchanged or the operation fails;
// nothing is repaired, and members a contract does not name pass as sent.
#pragma once

#include <functional>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "gateway/gateway_error.h"

namespace tavro::gateway {

// Success, or "contract_error" "Unexpected Tavro response fields" with a null
// status (also for a name outside the operation table).
Result<void, GatewayError> check_response_contract(std::string_view operation, const Json& data);

// The value tests the contracts are made of.
bool is_text(const Json& value);          // a string with a character that is not white space
bool is_unsigned(const Json& value);      // a plain integer (no sign, fraction, exponent) in 64 bits
bool is_number_value(const Json& value);  // a number, or a string holding a finite decimal number
bool is_decimal_number_text(std::string_view text);

// The shapes the rows share.
using ValueTest = std::function<bool(const Json&)>;
bool has_text_field(const Json& value, std::string_view name);
bool is_key_record(const Json& value);
bool is_page_of(const Json& value, const ValueTest& record);
bool is_ticket_record(const Json& value);
bool is_login_challenge(const Json& value);
bool is_session_user(const Json& value);
bool is_model_usage_record(const Json& value);
bool is_consumption_record(const Json& value);

}  // namespace tavro::gateway
