/*
 * Runs one operation from its name to its data: look up the spec, validate the payload, read the
 * session, choose the credential, build the request and send it. Each step before building returns
 * its error directly, so a bad call costs no network traffic. Errors from building and sending
 * pass through one exit that scrubs the secrets. The token and generation come from a single
 * session read and stay together for the whole call.
 */
#include "gateway/gateway_pipeline.h"

#include "core/unicode.h"
#include "gateway/gateway_answer.h"
#include "gateway/payload_validation.h"
#include "gateway/scrub_secrets.h"
#include "gateway/session_slot.h"

namespace tavro::gateway {
namespace {

// The credential an operation sends, or the error of a missing one.
Result<std::optional<std::string>, GatewayError> credential_for(const OperationSpec& spec,
                                                                const std::optional<std::string>& token,
                                                                const std::optional<std::string>& model_key) {
  switch (spec.auth) {
    case AuthMode::None:
      return std::optional<std::string>{};
    // A public operation sends the token when there is one and goes out without a credential
    // otherwise; a missing token is no error here.
    case AuthMode::Public:
      return token;
    case AuthMode::Session: {
      TAVRO_ASSIGN(std::string credential, login_required_error(token));
      return std::optional<std::string>(std::move(credential));
    }
    case AuthMode::ModelKey: {
      // A blank key is first turned into none, so a key of spaces fails as "Model API Key
      // required" before anything is sent.
      TAVRO_ASSIGN(std::string credential, invalid_api_key_error(non_blank_model_key(model_key)));
      return std::optional<std::string>(std::move(credential));
    }
  }
  return std::optional<std::string>{};
}

std::string string_member(const Json& payload, const char* name) {
  if (!payload.is_object()) return {};
  const auto it = payload.find(name);
  return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Only null and absent members are left out: false, 0 and "" are forwarded. Payload members not
// listed in the fields never reach the request.
Json forward_payload_fields(const Json& payload, const std::vector<std::string>& fields) {
  Json forwarded = Json::object();
  if (!payload.is_object()) return forwarded;
  for (const auto& name : fields) {
    const auto it = payload.find(name);
    if (it != payload.end() && !it->is_null()) forwarded[name] = *it;
  }
  return forwarded;
}

std::optional<std::pair<std::string, std::string>> query_pair_from_field(const std::string& name, const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return std::make_pair(name, value.get<std::string>());
}

std::optional<std::string> non_blank_model_key(const std::optional<std::string>& model_key) {
  if (!model_key || unicode::is_blank(*model_key)) return std::nullopt;
  return model_key;
}

Result<std::string, GatewayError> login_required_error(const std::optional<std::string>& token) {
  if (!token) return fail(gateway_error("401", "Login required", 401));
  return *token;
}

Result<std::string, GatewayError> invalid_api_key_error(const std::optional<std::string>& model_key) {
  if (!model_key) return fail(gateway_error("invalid_api_key", "Model API Key required", 401));
  return *model_key;
}

Result<platform::HttpRequest, GatewayError> build_operation_request(const Gateway& gateway, const OperationSpec& spec,
                                                                    const Json& forwarded,
                                                                    const std::optional<std::string>& credential) {
  platform::HttpRequest request;
  request.method = spec.method;
  request.path = spec.path;
  request.headers.push_back({"Accept", "application/json", false});
  if (spec.name == "profile") request.timeout = gateway.profile_timeout;
  if (credential) request.headers.push_back({"Authorization", "Bearer " + *credential, true});

  if (spec.query) {
    // The forwarded object lists its members in ascending byte order.
    for (const auto& [name, value] : forwarded.items()) {
      // A value that is not a string is skipped without an error: {"page":2,"q":"a"} sends only
      // q=a.
      if (auto pair = query_pair_from_field(name, value)) request.query.push_back(std::move(*pair));
    }
  } else if (spec.method == platform::HttpMethod::Post && !spec.fields.empty()) {
    // The body depends on the listed fields, not on the given ones. A POST with listed fields but
    // none supplied still sends an empty object, while a POST whose spec lists no fields has
    // neither a body nor a Content-Type.
    auto body = to_compact_json(forwarded);
    if (!body) return fail(send_failure_error(spec.name, false));
    request.body = std::move(*body);
    request.headers.push_back({"Content-Type", "application/json", false});
  }
  return request;
}

// The list has five entries whatever the call holds; an absent secret, or a payload member that is
// not a string, takes its place as an empty string.
std::vector<std::string> request_secrets(const std::optional<std::string>& token,
                                         const std::optional<std::string>& model_key, const Json& payload) {
  return {token.value_or(""), model_key.value_or(""), string_member(payload, "password"),
          string_member(payload, "verificationCode"), string_member(payload, "loginChallengeToken")};
}

Result<Json, GatewayError> run_gateway_operation(Gateway& gateway, const std::string& operation, const Json& payload,
                                                 const std::optional<std::string>& model_key) {
  TAVRO_ASSIGN(const OperationSpec* spec, resolve_operation(operation));
  TAVRO_TRY(validate_payload(operation, payload));
  TAVRO_ASSIGN(const SessionRead session, session_token_for_operation(gateway, operation));
  // Logging out without a session succeeds with null and sends nothing. This must stand before the
  // credential step, where a session operation without a token fails with "Login required".
  if (operation == "logout" && !session.token) return Json(nullptr);
  TAVRO_ASSIGN(const std::optional<std::string> credential, credential_for(*spec, session.token, model_key));

  const Json forwarded = forward_payload_fields(payload, spec->fields);
  // The lambda catches the early return of TAVRO_ASSIGN, so a failure to build the request lands
  // in outcome and is scrubbed like a sending error instead of leaving this function directly.
  auto outcome = [&]() -> Result<Json, GatewayError> {
    TAVRO_ASSIGN(platform::HttpRequest request, build_operation_request(gateway, *spec, forwarded, credential));
    return send_gateway_request(GatewayCall{std::move(request), operation, gateway, session.generation, spec->auth});
  }();
  if (outcome) return outcome;
  // Secrets are taken from the original payload, not the forwarded members, so a password the
  // operation does not forward is scrubbed too.
  return fail(scrub_error(std::move(outcome).error(), request_secrets(session.token, model_key, payload)));
}

}  // namespace tavro::gateway
