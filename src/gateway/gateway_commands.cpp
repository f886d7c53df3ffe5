#include "gateway/gateway_commands.h"

#include "gateway/gateway_error.h"
#include "gateway/gateway_pipeline.h"

namespace tavro::gateway {
namespace {

Result<Json> unavailable() {
  return fail(gateway_error_text("unavailable", "The account gateway is not available in this build"));
}

}  // namespace

Result<Json> gateway_request(Gateway& gateway, const std::string& operation, const Json& payload,
                             const std::optional<std::string>& model_key) {
  auto outcome = run_gateway_operation(gateway, operation, payload, model_key);
  if (!outcome) return fail(outcome.error().to_text());
  return std::move(*outcome);
}

Result<Json> session_restore(Gateway&) { return unavailable(); }
Result<Json> create_ticket_with_attachments(Gateway&, const platform::RawRequest&) { return unavailable(); }

}  // namespace tavro::gateway
