#include "agents/local_dispatcher.h"

#include "core/local_error.h"
#include "core/payload_fields.h"

namespace tavro::agents {
namespace {

using Route = Result<Json> (*)(const LocalOperationHandlers&, const LocalRequest&, const std::filesystem::path&);

Result<Json> route_detect(const LocalOperationHandlers& handlers, const LocalRequest& request,
                          const std::filesystem::path& data_dir) {
  TAVRO_ASSIGN(Json answer, detect_agent(handlers, request));
  return handlers.extend_detect_answer(std::move(answer), data_dir);
}

template <RequestHandler FamilyHandlers::*member>
Result<Json> route_to_family(const LocalOperationHandlers& handlers, const LocalRequest& request,
                             const std::filesystem::path&) {
  return (family_handlers(handlers, agent_family_of(request.payload)).*member)(request);
}

Result<Json> route_apply(const LocalOperationHandlers& handlers, const LocalRequest& request,
                         const std::filesystem::path& data_dir) {
  TAVRO_ASSIGN(const std::string plan_id, required_payload_str(request.payload, "planId"));
  return handlers.apply_plan(plan_id, data_dir);
}

Result<Json> route_cancel(const LocalOperationHandlers& handlers, const LocalRequest& request,
                          const std::filesystem::path&) {
  TAVRO_ASSIGN(const std::string plan_id, required_payload_str(request.payload, "planId"));
  return handlers.cancel_plan(plan_id);
}

// Only the backup id and the data directory travel on: conflict review belongs to
// disconnect, not to a plain restore.
Result<Json> route_restore(const LocalOperationHandlers& handlers, const LocalRequest& request,
                           const std::filesystem::path& data_dir) {
  TAVRO_ASSIGN(const std::string backup_id, required_payload_str(request.payload, "backupId"));
  return handlers.restore_backup(backup_id, data_dir);
}

Result<Json> route_disconnect(const LocalOperationHandlers& handlers, const LocalRequest& request,
                              const std::filesystem::path& data_dir) {
  return handlers.disconnect(request, data_dir);
}

Result<Json> route_backups_list(const LocalOperationHandlers& handlers, const LocalRequest&,
                                const std::filesystem::path& data_dir) {
  return handlers.list_backups(data_dir);
}

Result<Json> route_history_preview(const LocalOperationHandlers& handlers, const LocalRequest& request,
                                   const std::filesystem::path&) {
  return handlers.history_preview(request);
}

Result<Json> route_codex_capabilities(const LocalOperationHandlers& handlers, const LocalRequest& request,
                                      const std::filesystem::path&) {
  return handlers.codex_capabilities(request);
}

struct LocalOperation {
  std::string_view name;
  LocalOperationRun run;
  Route route;  // null: the shell answers it
};

// Names compare byte for byte, case-sensitively, untrimmed.
constexpr LocalOperation kOperations[] = {
    {"detect", LocalOperationRun::Blocking, &route_detect},
    {"agent_launch", LocalOperationRun::Blocking, &route_to_family<&FamilyHandlers::launch>},
    {"agent_download", LocalOperationRun::Blocking, &route_to_family<&FamilyHandlers::download>},
    {"agent_diagnose", LocalOperationRun::Blocking, &route_to_family<&FamilyHandlers::diagnose>},
    {"agent_latest_version", LocalOperationRun::CatalogueLookup, nullptr},
    {"connection_preview", LocalOperationRun::BlockingAfterInstallationCheck,
     &route_to_family<&FamilyHandlers::preview>},
    {"connection_apply", LocalOperationRun::Blocking, &route_apply},
    {"history_apply", LocalOperationRun::Blocking, &route_apply},
    {"connection_cancel", LocalOperationRun::Blocking, &route_cancel},
    {"connection_restore", LocalOperationRun::Blocking, &route_restore},
    {"history_restore", LocalOperationRun::Blocking, &route_restore},
    {"agent_disconnect", LocalOperationRun::Blocking, &route_disconnect},
    {"backups_list", LocalOperationRun::Blocking, &route_backups_list},
    {"history_preview", LocalOperationRun::Blocking, &route_history_preview},
    {"codex_capabilities", LocalOperationRun::Blocking, &route_codex_capabilities},
};

const LocalOperation* find_operation(std::string_view name) {
  for (const LocalOperation& operation : kOperations) {
    if (operation.name == name) return &operation;
  }
  return nullptr;
}

}  // namespace

LocalOperationRun local_operation_run(std::string_view operation) {
  const LocalOperation* found = find_operation(operation);
  return found ? found->run : LocalOperationRun::Blocking;
}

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
                                      const LocalRequest& request, const std::filesystem::path& data_dir) {
  const LocalOperation* found = find_operation(operation);
  if (found == nullptr || found->route == nullptr) {
    return fail(local_error("unknown_operation", "Unsupported local operation"));
  }
  return found->route(handlers, request, data_dir);
}

Result<Json> detect_agent(const LocalOperationHandlers& handlers, const LocalRequest& request) {
  return family_handlers(handlers, agent_family_of(request.payload)).detect(request);
}

}  // namespace tavro::agents
