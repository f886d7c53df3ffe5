/*
 * Sends one request and takes its answer through a fixed chain: a 401 check, JSON parsing,
 * session-ending codes in the body, model list reshaping, the envelope, the contract check and,
 * for verifyCode, taking over the new session. The first step that objects decides the error, so
 * the order of steps is part of the behaviour. The envelope readers work only on the status and
 * body they are given, while session changes go through the call's gateway and generation.
 */
#include "gateway/gateway_answer.h"

#include "gateway/response_contracts.h"
#include "gateway/session_slot.h"

namespace tavro::gateway {
namespace {

constexpr std::string_view kUncertainKey = "Key creation result is uncertain; refresh the Key list before retrying";

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

const Json* member(const Json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}

// The value at "/error/<name>": only an object "error" can hold one.
const Json* error_member(const Json& body, const char* name) {
  const Json* error = member(body, "error");
  return error == nullptr ? nullptr : member(*error, name);
}

bool is_string_equal(const Json* value, std::string_view text) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// Only a top-level string code counts: {"code":"401"} ends the session, while the number 401 or a
// code inside "error" does not.
bool ends_session(const Json& body) {
  const Json* code = member(body, "code");
  return is_string_equal(code, "AUTH_001") || is_string_equal(code, "401");
}

// The nested "error" object wins over the top-level members, and the fallback is taken only when
// the nested member is absent. A nested message that is a number therefore gives the default text
// even if codeMsg holds a string. Without a string code the HTTP status becomes the code, so a
// bare 502 yields "502".
Result<Json, GatewayError> read_failed_status(std::uint16_t status, const Json& body) {
  const Json* message_value = error_member(body, "message");
  if (message_value == nullptr) message_value = member(body, "codeMsg");
  const Json* code_value = error_member(body, "code");
  if (code_value == nullptr) code_value = member(body, "code");
  std::string message = message_value != nullptr && message_value->is_string() ? message_value->get<std::string>()
                                                                               : std::string("Tavro request failed");
  std::string code =
      code_value != nullptr && code_value->is_string() ? code_value->get<std::string>() : std::to_string(status);
  return fail(gateway_error(std::move(code), std::move(message), status));
}

Result<Json, GatewayError> read_model_body(std::uint16_t status, const Json& body) {
  if (!body.is_object()) return fail(gateway_error("contract_error", "Model API response must be an object", status));
  if (body.contains("error"))
    return fail(gateway_error("contract_error", "Model API returned an error payload", status));
  return body;
}

// Success needs the string "200" as code, so a numeric 200 is reported as a missing code. The
// status kept in an error is the HTTP one, which is 2xx here even when the business code names a
// failure. A "data" member holding null passes as data; only its absence fails.
Result<Json, GatewayError> read_business_body(std::uint16_t status, const Json& body) {
  const Json* code = member(body, "code");
  if (code == nullptr || !code->is_string()) {
    return fail(gateway_error("contract_error", "Missing business response code", status));
  }
  if (code->get_ref<const std::string&>() != "200") {
    const Json* message = member(body, "codeMsg");
    return fail(gateway_error(code->get<std::string>(),
                              message != nullptr && message->is_string() ? message->get<std::string>()
                                                                         : std::string("Tavro business request failed"),
                              status));
  }
  const Json* data = member(body, "data");
  if (data == nullptr) return fail(gateway_error("contract_error", "Missing business response data", status));
  return *data;
}

// A floating-point 200.0 is not accepted, because the type is checked before the value is read.
bool is_integer_200(const Json& value) {
  return (value.is_number_integer() || value.is_number_unsigned()) && value.get<std::int64_t>() == 200;
}

// A string "a" becomes {"id":"a"}. An object without "id" takes its name as id, or null when it
// has none; its other members stay. Items of any other type, and objects that already have an id,
// pass unchanged.
Json model_item(const Json& item) {
  if (item.is_string()) return Json{{"id", item}};
  if (item.is_object() && !item.contains("id")) {
    Json named = item;
    named["id"] = item.contains("name") ? item["name"] : Json(nullptr);
    return named;
  }
  return item;
}

}  // namespace

// For createKey both failures carry the uncertain text, because a request without an answer may
// still have created a key and a blind retry could create a second one. The code still tells a
// time-out from a failed connection.
GatewayError send_failure_error(std::string_view operation, bool timed_out) {
  if (operation == "createKey")
    return gateway_error(timed_out ? "timeout" : "network_error", std::string(kUncertainKey));
  return timed_out ? gateway_error("timeout", "Tavro request timed out")
                   : gateway_error("network_error", "Cannot connect to Tavro");
}

// One byte outside the range drops the whole value: "120" passes, while a byte 0xE9 reads as 233,
// above 0x7E, and gives nothing. An empty value passes.
std::optional<std::string> retry_after_text(const platform::HttpResponseHead& head) {
  auto value = head.header("Retry-After");
  if (!value) return std::nullopt;
  for (char c : *value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
  }
  return value;
}

Result<Json, GatewayError> read_envelope(std::uint16_t status, const Json& body, bool model_key) {
  if (!is_success(status)) return read_failed_status(status, body);
  return model_key ? read_model_body(status, body) : read_business_body(status, body);
}

// A bare array is tried first, then "data", then "models". ["a"] becomes
// {"object":"list","data":[{"id":"a"}]}, and members beside the list are dropped. A body with no
// list comes back unchanged, leaving the judgement to the envelope and contract checks. Here,
// unlike in the business envelope, an integer code 200 also counts as success.
Json read_models_list(const Json& body) {
  if (body.is_object()) {
    const Json* code = member(body, "code");
    if (body.contains("error") || (code != nullptr && !is_string_equal(code, "200") && !is_integer_200(*code))) {
      return Json{{"error", true}};
    }
  }
  const Json* list = nullptr;
  if (body.is_array()) {
    list = &body;
  } else if (const Json* data = member(body, "data"); data != nullptr && data->is_array()) {
    list = data;
  } else if (const Json* models = member(body, "models"); models != nullptr && models->is_array()) {
    list = models;
  }
  if (list == nullptr) return body;
  Json mapped = Json::array();
  for (const auto& item : *list) mapped.push_back(model_item(item));
  return Json{{"object", "list"}, {"data", std::move(mapped)}};
}

Result<Json, GatewayError> send_gateway_request(GatewayCall call) {
  const bool session_checked = is_session_checked(call.operation, call.auth);
  // A session-checked 401 ends the session whatever its body says: the body is not read.
  const platform::BodyDecision read_body = [session_checked](const platform::HttpResponseHead& head) {
    return !(session_checked && head.status == 401);
  };
  auto sent = call.gateway.client->send(call.request, read_body);
  if (!sent) return fail(send_failure_error(call.operation, sent.error().kind == platform::HttpFailure::Kind::Timeout));
  const platform::HttpResponse& response = *sent;
  const std::uint16_t status = response.head.status;

  // This has to come before parsing: the body was refused above, so parsing it would report a
  // contract error instead of the ended session.
  if (session_checked && status == 401) return fail(on_unauthorized(call.gateway, call.generation, status));

  const std::optional<std::string> retry_after = retry_after_text(response.head);

  // A body that did not arrive completely is treated like invalid JSON, so a truncated answer is
  // never parsed.
  auto parsed = response.body_state == platform::HttpBodyState::Complete
                    ? parse_json(response.body)
                    : Result<Json, JsonParseError>(fail(JsonParseError{}));
  if (!parsed) return fail(gateway_error("contract_error", "Tavro did not return valid JSON", status));
  Json body = std::move(*parsed);

  // Other statuses keep their ordinary meaning: a 500 whose body says "401" remains a failed
  // request and does not end the session.
  if (session_checked && (is_success(status) || status == 400 || status == 403) && ends_session(body)) {
    return fail(on_unauthorized(call.gateway, call.generation, status));
  }
  // Reshaping precedes the envelope because the model envelope accepts only objects, so a bare
  // array would fail there. The {"error":true} form makes that same envelope report an error
  // payload.
  if (call.operation == "models" && is_success(status)) body = read_models_list(body);

  auto data = read_envelope(status, body, call.auth == AuthMode::ModelKey);
  if (!data) {
    GatewayError error = std::move(data).error();
    if (retry_after) error.retry_after = retry_after;
    return fail(std::move(error));
  }
  TAVRO_TRY(check_response_contract(call.operation, *data));
  // The session is accepted only after the contract check has passed, so a malformed login answer
  // never becomes the session. If accepting fails, the whole operation fails.
  if (call.operation == "verifyCode") TAVRO_TRY(accept_login_session(call.gateway, *data, call.generation));
  return std::move(*data);
}

}  // namespace tavro::gateway
