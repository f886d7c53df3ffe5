/*
 * Adapts the gateway operations to the command boundary, where a failure is plain text instead of
 * a record. Two commands hand over to the pipeline or the ticket submission; the restore command
 * first loads the saved session and then checks it with a profile request.
 */
#include "gateway/gateway_commands.h"

#include "gateway/gateway_error.h"
#include "gateway/gateway_pipeline.h"
#include "gateway/session_slot.h"

namespace tavro::gateway {
namespace {

Result<Json> as_command_answer(Result<Json, GatewayError> outcome) {
  if (!outcome) return fail(outcome.error().to_text());
  return std::move(*outcome);
}

Result<Json, GatewayError> restore_session(Gateway& gateway) {
  TAVRO_ASSIGN(const RestoredSession restored, restore_saved_session(gateway));
  if (!restored.session) return Json(nullptr);
  // An ordinary session-checked request: an ended session ends here through the
  // expiry handling before its outcome comes back.
  const auto profile = run_gateway_operation(gateway, "profile", Json::object(), std::nullopt);
  // The profile outcome is passed on whole, failures included, so reconciling decides what a
  // failed check means. The generation from the restore ties that decision to the session that was
  // restored.
  return reconcile_restored_profile(gateway, restored.generation, profile);
}

}  // namespace

Result<Json> gateway_request(Gateway& gateway, const std::string& operation, const Json& payload,
                             const std::optional<std::string>& model_key) {
  return as_command_answer(run_gateway_operation(gateway, operation, payload, model_key));
}

Result<Json> session_restore(Gateway& gateway) { return as_command_answer(restore_session(gateway)); }

Result<Json> create_ticket_with_attachments(Gateway& gateway, const TicketUpload& upload) {
  return as_command_answer(submit_ticket_with_attachments(gateway, upload));
}

}  // namespace tavro::gateway
