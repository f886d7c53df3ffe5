#include "gateway/ticket_submission.h"

#include "core/unicode.h"
#include "gateway/gateway_answer.h"
#include "gateway/operation_table.h"
#include "gateway/scrub_secrets.h"
#include "gateway/session_slot.h"

namespace tavro::gateway {
namespace {

constexpr std::size_t kMaxBoundary = 70;
constexpr std::string_view kTicketOperation = "ticketCreate";

bool is_boundary_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'' || c == '+' ||
         c == '-' || c == '.' || c == '_';
}

}  // namespace

std::optional<std::string> TicketUpload::header(std::string_view name) const {
  for (const auto& [header_name, value] : headers) {
    if (unicode::ascii_iequals(header_name, name)) return value;
  }
  return std::nullopt;
}

bool is_valid_boundary(std::string_view boundary) {
  if (boundary.empty() || boundary.size() > kMaxBoundary) return false;
  for (char c : boundary) {
    if (!is_boundary_char(c)) return false;
  }
  return true;
}

Result<platform::HttpRequest, GatewayError> build_ticket_multipart(const std::string& token,
                                                                   const TicketUpload& upload) {
  const std::optional<std::string> boundary = upload.header("x-tavro-boundary");
  if (!boundary || !is_valid_boundary(*boundary)) {
    return fail(gateway_error("400", "Invalid attachment form boundary"));
  }
  const auto* document = std::get_if<std::string>(&upload.body);
  if (document == nullptr) return fail(gateway_error("400", "Missing attachment form data"));

  TAVRO_ASSIGN(const OperationSpec* spec, resolve_operation(kTicketOperation));
  platform::HttpRequest request;
  request.method = spec->method;
  request.path = spec->path;
  request.headers.push_back({"Accept", "application/json", false});
  request.headers.push_back({"Content-Type", "multipart/form-data; boundary=" + *boundary, false});
  request.headers.push_back({"Authorization", "Bearer " + token, true});
  request.body = *document;
  return request;
}

Result<Json, GatewayError> submit_ticket_with_attachments(Gateway& gateway, const TicketUpload& upload) {
  TAVRO_ASSIGN(const SessionRead session, session_token_for_operation(gateway, kTicketOperation));
  if (!session.token) return fail(gateway_error("401", "Login required", 401));
  TAVRO_ASSIGN(platform::HttpRequest request, build_ticket_multipart(*session.token, upload));

  auto sent = send_gateway_request(
      GatewayCall{std::move(request), std::string(kTicketOperation), gateway, session.generation, AuthMode::Session});
  if (sent) return sent;
  return fail(scrub_error(std::move(sent).error(), {*session.token}));
}

}  // namespace tavro::gateway
