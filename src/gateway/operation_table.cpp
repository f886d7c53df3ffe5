/*
 * Keeps the operations as one constant table and finds a row by its name. A caller resolves the
 * name first and then works from the returned row, which says where the request goes, what it
 * carries and how it authenticates. The same names are compared as literals in the payload rules
 * and the response contracts, so renaming a row means changing them there too.
 */
#include "gateway/operation_table.h"

namespace tavro::gateway {

// The table is built on the first call, which the language makes thread-safe for a local static,
// and then lives until the program ends. Pointers to its rows rely on it staying unchanged.
const std::vector<OperationSpec>& operation_table() {
  using enum AuthMode;
  // The rows below are positional: name, path, method, forwarded members, authentication, query. A
  // new row also needs a response contract, since a name without one fails the contract check
  // whatever the data holds.
  constexpr auto GET = platform::HttpMethod::Get;
  constexpr auto POST = platform::HttpMethod::Post;
  static const std::vector<OperationSpec> table = {
      {"login", "/client/account/login", POST, {"email", "password"}, None, false},
      {"sendCode", "/client/account/login/email-verification-code", POST, {"loginChallengeToken"}, None, false},
      {"verifyCode",
       "/client/account/login/verify-email-code",
       POST,
       {"loginChallengeToken", "verificationCode"},
       None,
       false},
      {"logout", "/client/account/logout", POST, {}, Session, false},
      {"profile", "/client/dashboard/profile", GET, {}, Session, false},
      {"balance", "/client/dashboard/balance-summary", GET, {}, Session, false},
      {"wallet", "/client/wallet/overview", POST, {"scene"}, Session, false},
      {"keys", "/client/apikeys/page", POST, {"pageNo", "pageSize", "status"}, Session, false},
      {"createKey", "/client/apikeys/create", POST, {"keyName"}, Session, false},
      {"deleteKey", "/client/apikeys/delete", POST, {"apiKeyId"}, Session, false},
      {"updateKeyStatus", "/client/apikeys/status/update", POST, {"apiKeyId", "status"}, Session, false},
      {"keyGroups", "/client/apikeys/model-groups/detail", POST, {"apiKeyId"}, Session, false},
      {"usageSummary", "/client/usage/summary", POST, {"startDate", "endDate"}, Session, false},
      {"usageTrend", "/client/usage/trend", GET, {}, Session, false},
      {"modelUsage",
       "/client/usage/model-usage/page",
       POST,
       {"startDate", "endDate", "pageNo", "pageSize"},
       Session,
       false},
      {"consumption",
       "/client/usage/consumption-records/page",
       POST,
       {"startDate", "endDate", "pageNo", "pageSize", "requestId", "apiKeyName", "modelCode", "status"},
       Session,
       false},
      {"recordDetails", "/client/usage/consumption-records/details", POST, {"requestId"}, Session, false},
      {"ticketConfig", "/client/support/tickets/config", GET, {}, Session, false},
      {"ticketCaptcha", "/client/support/tickets/captcha", GET, {}, Session, false},
      {"ticketPage",
       "/client/support/tickets/page",
       POST,
       {"status", "category", "pageNo", "pageSize"},
       Session,
       false},
      {"ticketDetail", "/client/support/tickets/detail", POST, {"ticketNo"}, Session, false},
      {"ticketCreate",
       "/client/support/tickets/create",
       POST,
       {"captchaId", "captchaCode", "category", "title", "description", "contactEmail", "contactName"},
       Session,
       false},
      {"ticketReply",
       "/client/support/tickets/messages/create",
       POST,
       {"ticketNo", "contentMarkdown", "captchaId", "captchaCode"},
       Session,
       false},
      {"codexModels", "/client/models/codex", GET, {}, None, false},
      {"publicModels", "/client/models", GET, {"modelName"}, Public, true},
      {"models", "/v1/models", GET, {}, ModelKey, false},
      {"keyBalance", "/v1/user/balance", GET, {}, ModelKey, false},
  };
  return table;
}

// Scans the rows in order and returns a pointer into the static table, so the row stays valid
// after the call and the caller must not free it.
Result<const OperationSpec*, GatewayError> resolve_operation(std::string_view name) {
  for (const auto& spec : operation_table()) {
    if (spec.name == name) return &spec;
  }
  return fail(gateway_error("unsupported_operation", "Unsupported Tavro operation"));
}

// The mode alone is not enough: "profile" with Session gives true, "logout" with Session gives
// false, and "publicModels" with Public gives false although it may send the session token.
bool is_session_checked(std::string_view operation, AuthMode auth) {
  return auth == AuthMode::Session && operation != "logout";
}

}  // namespace tavro::gateway
