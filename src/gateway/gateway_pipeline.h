// One gateway_request call (an operation name, a payload and an optional model
// key) turned into one HTTPS request to the gateway, and its answer into the
// operation's data or one error.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "gateway/gateway.h"
#include "gateway/gateway_error.h"
#include "gateway/operation_table.h"

namespace tavro::gateway {

// Errors found before sending carry fixed texts and come back unscrubbed; every
// error that came back from sending is scrubbed of the call's secrets.
Result<Json, GatewayError> run_gateway_operation(Gateway& gateway, const std::string& operation, const Json& payload,
                                                 const std::optional<std::string>& model_key);

// The listed members of an object payload that hold a value other than null,
// copied unchanged; anything but an object yields the empty object.
Json forward_payload_fields(const Json& payload, const std::vector<std::string>& fields);

// (name, text) for a JSON string; nothing for any other value.
std::optional<std::pair<std::string, std::string>> query_pair_from_field(const std::string& name, const Json& value);

// The key exactly as given when it is non-blank (Unicode White_Space), else none.
std::optional<std::string> non_blank_model_key(const std::optional<std::string>& model_key);

Result<std::string, GatewayError> login_required_error(const std::optional<std::string>& token);
Result<std::string, GatewayError> invalid_api_key_error(const std::optional<std::string>& model_key);

// The request of an operation: Accept, the credential (sensitive), and the
// forwarded members as a query or a compact JSON body. Nothing is sent here.
Result<platform::HttpRequest, GatewayError> build_operation_request(const Gateway& gateway, const OperationSpec& spec,
                                                                    const Json& forwarded,
                                                                    const std::optional<std::string>& credential);

// The secrets a failed call's error is scrubbed of, in this order: the session
// token, the model key as given, and the payload's password, verification code
// and login challenge token (each only when it is a string).
std::vector<std::string> request_secrets(const std::optional<std::string>& token,
                                         const std::optional<std::string>& model_key, const Json& payload);

}  // namespace tavro::gateway
