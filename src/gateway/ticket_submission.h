// A support ticket with files: the page builds the whole multipart/form-data
// document itself and hands over its raw bytes with the boundary in the header
// "x-tavro-boundary". The native side never reads the document: it checks the
// boundary, attaches the session token and sends the bytes unchanged as the
// ticketCreate operation, whose answer is classified like any other.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "gateway/gateway.h"
#include "gateway/gateway_error.h"
#include "platform/http_client.h"

namespace tavro::gateway {

// What the page sent: its headers, and the document's raw bytes or a JSON value
// (which holds no document).
struct TicketUpload {
  std::vector<std::pair<std::string, std::string>> headers;
  std::variant<std::string, Json> body;

  // The first value of a header, its name compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

// 1 to 70 ASCII letters, digits and the characters ' + - . _
bool is_valid_boundary(std::string_view boundary);

// The ticketCreate request carrying the document, or the "400" error of a
// refused boundary or of a body that is not raw bytes.
Result<platform::HttpRequest, GatewayError> build_ticket_multipart(const std::string& token,
                                                                   const TicketUpload& upload);

// Signed out: "401" "Login required", whatever else was sent.
Result<Json, GatewayError> submit_ticket_with_attachments(Gateway& gateway, const TicketUpload& upload);

}  // namespace tavro::gateway
