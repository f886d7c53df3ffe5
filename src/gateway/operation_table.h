// The one place where the gateway's 27 operations are defined: method, path,
// forwarded payload members, authentication and query form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "gateway/gateway_error.h"
#include "platform/http_client.h"

namespace tavro::gateway {

// How an operation authenticates (the bearer credential it sends).
enum class AuthMode {
  None,      // nothing, even when signed in
  Public,    // the session token when signed in, else nothing
  Session,   // the session token; signed out, nothing is sent
  ModelKey,  // the call's model key; without a usable one, nothing is sent
};

struct OperationSpec {
  std::string name;
  std::string path;  // appended to the gateway origin
  platform::HttpMethod method = platform::HttpMethod::Get;
  std::vector<std::string> fields;  // payload members forwarded, in this order
  AuthMode auth = AuthMode::None;
  bool query = false;  // the forwarded members travel as a URL query
};

const std::vector<OperationSpec>& operation_table();

// Names compare byte for byte; an unknown name is "unsupported_operation".
Result<const OperationSpec*, GatewayError> resolve_operation(std::string_view name);

// A session-checked operation: its 401 (or its "AUTH_001"/"401" business code)
// ends the session. Every Session operation but logout.
bool is_session_checked(std::string_view operation, AuthMode auth);

}  // namespace tavro::gateway
