#include "agents/local_dispatcher.h"

#include <map>
#include <string_view>

#include "core/local_error.h"
#include "core/payload_fields.h"

namespace tavro::agents {
namespace {

using Route = Result<Json> (*)(const LocalOperationHandlers&, const Json&, const std::filesystem::path&);

Result<Json> route_detect(const LocalOperationHandlers& handlers, const Json& payload,
                          const std::filesystem::path& data_dir) {
  TAVRO_ASSIGN(Json answer, detect_agent(handlers, payload));
  return handlers.extend_detect_answer(std::move(answer), data_dir);
}

template <PayloadHandler FamilyHandlers::*member>
Result<Json> route_to_family(const LocalOperationHandlers& handlers, const Json& payload,
                             const std::filesystem::path&) {
  return (family_handlers(handlers, agent_family_of(payload)).*member)(payload);
}

Result<Json> route_apply(const LocalOperationHandlers& handlers, const Json& payload,
                         const std::filesystem::path& data_dir) {
  TAVRO_ASSIGN(const std::string plan_id, required_payload_str(payload, "planId"));
  return handlers.apply_plan(plan_id, data_dir);
}

Result<Json> route_cancel(const LocalOperationHandlers& handlers, const Json& payload,
                          const std::filesystem::path&) {
  TAVRO_ASSIGN(const std::string plan_id, required_payload_str(payload, "planId"));
  return handlers.cancel_plan(plan_id);
}

// Only the backup id and the data directory travel on: conflict review belongs to
// disconnect, not to a plain restore.
Result<Json> route_restore(const LocalOperationHandlers& handlers, const Json& payload,
                           const std::filesystem::path& data_dir) {
  TAVRO_ASSIGN(const std::string backup_id, required_payload_str(payload, "backupId"));
  return handlers.restore_backup(backup_id, data_dir);
}

Result<Json> route_disconnect(const LocalOperationHandlers& handlers, const Json& payload,
                              const std::filesystem::path& data_dir) {
  return handlers.disconnect(payload, data_dir);
}

Result<Json> route_backups_list(const LocalOperationHandlers& handlers, const Json&,
                                const std::filesystem::path& data_dir) {
  return handlers.list_backups(data_dir);
}

Result<Json> route_history_preview(const LocalOperationHandlers& handlers, const Json& payload,
                                   const std::filesystem::path&) {
  return handlers.history_preview(payload);
}

Result<Json> route_codex_capabilities(const LocalOperationHandlers& handlers, const Json& payload,
                                      const std::filesystem::path&) {
  return handlers.codex_capabilities(payload);
}

// Names compare byte for byte, case-sensitively, untrimmed.
const std::map<std::string, Route, std::less<>>& routes() {
  static const std::map<std::string, Route, std::less<>> table = {
      {"detect", &route_detect},
      {"agent_launch", &route_to_family<&FamilyHandlers::launch>},
      {"agent_download", &route_to_family<&FamilyHandlers::download>},
      {"agent_diagnose", &route_to_family<&FamilyHandlers::diagnose>},
      {"connection_preview", &route_to_family<&FamilyHandlers::preview>},
      {"connection_apply", &route_apply},
      {"history_apply", &route_apply},
      {"connection_cancel", &route_cancel},
      {"connection_restore", &route_restore},
      {"history_restore", &route_restore},
      {"agent_disconnect", &route_disconnect},
      {"backups_list", &route_backups_list},
      {"history_preview", &route_history_preview},
      {"codex_capabilities", &route_codex_capabilities},
  };
  return table;
}

}  // namespace

const FamilyHandlers& family_handlers(const LocalOperationHandlers& handlers, AgentFamily family) {
  switch (family) {
    case AgentFamily::DeepSeekHarness:
      return handlers.deepseek_harness;
    case AgentFamily::WorkBuddy:
      return handlers.workbuddy;
    case AgentFamily::Generic:
      break;
  }
  return handlers.generic;
}

Result<Json> dispatch_local_operation(const LocalOperationHandlers& handlers, const std::string& operation,
                                      const Json& payload, const std::filesystem::path& data_dir) {
  const auto it = routes().find(operation);
  if (it == routes().end()) return fail(local_error("unknown_operation", "Unsupported local operation"));
  return it->second(handlers, payload, data_dir);
}

Result<Json> detect_agent(const LocalOperationHandlers& handlers, const Json& payload) {
  return family_handlers(handlers, agent_family_of(payload)).detect(payload);
}

}  // namespace tavro::agents
