#include "gateway/gateway_commands.h"

#include "gateway/gateway_error.h"

namespace tavro::gateway {
namespace {

Result<Json> unavailable() {
  return fail(gateway_error_text("unavailable", "The account gateway is not available in this build"));
}

}  // namespace

Result<Json> gateway_request(Gateway&, const std::string&, const Json&, const std::optional<std::string>&) {
  return unavailable();
}
Result<Json> session_restore(Gateway&) { return unavailable(); }
Result<Json> create_ticket_with_attachments(Gateway&, const platform::RawRequest&) { return unavailable(); }

}  // namespace tavro::gateway
