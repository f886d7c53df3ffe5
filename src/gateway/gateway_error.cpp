/*
 * Builds gateway errors and renders them as JSON text. The record keeps its strings as received;
 * they are made valid UTF-8 only on the way to text, so to_json alone may still hold invalid
 * bytes.
 */
#include "gateway/gateway_error.h"

#include "core/unicode.h"

namespace tavro::gateway {

Json GatewayError::to_json() const {
  Json value = Json::object();
  value["code"] = code;
  value["message"] = message;
  value["status"] = status ? Json(*status) : Json(nullptr);
  if (retry_after) value["retryAfter"] = *retry_after;
  if (session_expired) value["sessionExpired"] = true;
  return value;
}

std::string GatewayError::to_text() const {
  // Texts from the network may hold invalid UTF-8; the page gets them lossily.
  Json value = to_json();
  for (auto& [key, member] : value.items()) {
    if (member.is_string()) member = unicode::lossy_utf8(member.get_ref<const std::string&>());
  }
  // dump() throws on invalid UTF-8 by default, so the replacement above must run first or
  // reporting an error would itself fail.
  return value.dump();
}

GatewayError gateway_error(std::string code, std::string message, std::optional<std::uint16_t> status) {
  return GatewayError{std::move(code), std::move(message), status, std::nullopt, false};
}

std::string gateway_error_text(std::string code, std::string message, std::optional<std::uint16_t> status) {
  return gateway_error(std::move(code), std::move(message), status).to_text();
}

}  // namespace tavro::gateway
