#include "agents/local_operation_handlers.h"

#include "agents/agent_diagnosis.h"
#include "agents/agent_homes.h"
#include "agents/agent_launch.h"
#include "agents/codex/codex_reasoning_capabilities.h"
#include "agents/connection_preview.h"
#include "agents/download_pages.h"
#include "agents/dsh/dsh_detection.h"
#include "agents/dsh/dsh_diagnosis.h"
#include "agents/dsh/dsh_launch.h"
#include "agents/dsh/dsh_preview.h"
#include "agents/generic_detection.h"
#include "agents/installation_precheck.h"
#include "agents/local_dispatcher.h"
#include "agents/workbuddy/workbuddy_detection.h"
#include "agents/workbuddy/workbuddy_launch.h"
#include "agents/workbuddy/workbuddy_preview.h"
#include "engine/apply_engine.h"
#include "engine/backup_listing.h"
#include "engine/change_engine.h"
#include "engine/disconnect.h"
#include "engine/history_migration.h"
#include "engine/plan_store.h"
#include "engine/restore_engine.h"
#include "platform/opener.h"

namespace tavro::agents {

namespace {

FamilyHandlers workbuddy_handlers(const engine::EngineContext& context, std::string_view gateway_origin,
                                  const AgentDesktop& desktop, const WorkBuddySettings& settings,
                                  const AgentEnvironment& environment) {
  auto owner = std::make_shared<const workbuddy::WorkBuddyOwner>(
      workbuddy::workbuddy_owner(gateway_origin, settings.identifier));
  return {[owner, environment](const LocalRequest& request) {
            return workbuddy::detect_workbuddy(request, *owner, environment);
          },
          [&applications = desktop.applications, environment](const LocalRequest&) {
            return workbuddy::launch_workbuddy(applications, environment);
          },
          [&opener = desktop.opener, download_page = settings.download_page](const LocalRequest& request) {
            return workbuddy::open_workbuddy_download_page(request.payload, opener, download_page);
          },
          [owner, environment](const LocalRequest& request) {
            return workbuddy::diagnose_workbuddy(request, *owner, environment);
          },
          [&context, owner](const LocalRequest& request) {
            return workbuddy::preview_workbuddy_connection({context.engine, context.running_agents, *owner}, request);
          }};
}

}  // namespace

LocalOperationHandlers program_local_operation_handlers(const engine::EngineContext& context,
                                                        std::string gateway_origin, AgentDesktop desktop,
                                                        WorkBuddySettings workbuddy, AgentEnvironment environment) {
  LocalOperationHandlers handlers;
  // The diagnosis is built on the same detection that answers `detect`.
  const RequestHandler generic_detect = [gateway_origin, environment](const LocalRequest& request) {
    return detect_generic_agent(request, gateway_origin, environment);
  };
  handlers.generic = {
      generic_detect,
      [&terminal = desktop.terminal, &applications = desktop.applications, environment](const LocalRequest& request) {
        return launch_generic_agent(request.payload, terminal, applications, environment);
      },
      [&opener = desktop.opener, pages = desktop.download_pages](const LocalRequest& request) {
        return open_agent_download_page(request.payload, pages, opener);
      },
      [generic_detect, environment](const LocalRequest& request) {
        return diagnose_generic_agent(request, generic_detect, environment);
      },
      [&context, gateway_origin, environment](const LocalRequest& request) {
        return preview_generic_connection(
            {context.engine, context.running_agents, program_configurators(), gateway_origin, environment}, request);
      }};
  handlers.deepseek_harness = {
      [gateway_origin, environment](const LocalRequest& request) {
        return dsh::detect_dsh(request, gateway_origin, environment);
      },
      [&applications = desktop.applications, environment](const LocalRequest& request) {
        return dsh::launch_dsh(request, applications, environment);
      },
      [&opener = desktop.opener, url = dsh::dsh_download_url(desktop.download_pages.deepseek_harness)](
          const LocalRequest& request) { return dsh::open_dsh_download_page(request.payload, opener, url); },
      [gateway_origin, environment](const LocalRequest& request) {
        return dsh::diagnose_dsh(request, gateway_origin, environment);
      },
      [&context, gateway_origin](const LocalRequest& request) {
        return dsh::preview_dsh_connection(context.engine, request, gateway_origin);
      }};
  handlers.workbuddy = workbuddy_handlers(context, gateway_origin, desktop, workbuddy, environment);
  handlers.extend_detect_answer = [&context, environment](Json answer, const std::filesystem::path& data_dir) {
    return extend_detect_answer(std::move(answer), data_dir, context.roots, context.agent_steps, environment);
  };
  handlers.apply_plan = [&context](const std::string& plan_id, const std::filesystem::path& data_dir) {
    return engine::apply_plan(context, plan_id, data_dir);
  };
  handlers.cancel_plan = [&context](const std::string& plan_id) {
    return engine::cancel_plan(context.engine, plan_id);
  };
  // connection_restore and history_restore: both put a backup back the same way,
  // whatever its kind.
  handlers.restore_backup = [&context](const std::string& backup_id, const std::filesystem::path& data_dir) {
    return engine::restore_backup_command(context, backup_id, data_dir);
  };
  // Between two restores the disconnect detects the agent with the handler that
  // the detect operation would pick, from a copy of the table made once every
  // family's handlers are in place.
  handlers.disconnect = [&context, families = handlers](const LocalRequest& request,
                                                        const std::filesystem::path& data_dir) {
    const engine::DisconnectReadings readings{
        [&request](std::string_view agent_id) { return resolve_agent_home(agent_id, request); },
        [&families, &request] { return detect_agent(families, request); }};
    return engine::disconnect_agent(context, readings, request.payload, data_dir);
  };
  handlers.list_backups = [&context](const std::filesystem::path& data_dir) {
    return engine::list_backups(data_dir, context.roots);
  };
  handlers.history_preview = [&context](const LocalRequest& request) -> Result<Json> {
    TAVRO_ASSIGN(const std::filesystem::path home, validated_home(request));
    return engine::preview_history_migration(context, request.payload, home);
  };
  handlers.codex_capabilities = [environment](const LocalRequest& request) {
    return codex::codex_reasoning_capabilities(request.payload, environment);
  };
  return handlers;
}

}  // namespace tavro::agents
