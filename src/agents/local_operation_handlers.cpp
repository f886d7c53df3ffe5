#include "agents/local_operation_handlers.h"

#include "agents/agent_diagnosis.h"
#include "agents/agent_homes.h"
#include "agents/agent_launch.h"
#include "agents/connection_preview.h"
#include "agents/dsh/dsh_detection.h"
#include "agents/dsh/dsh_diagnosis.h"
#include "agents/dsh/dsh_launch.h"
#include "agents/dsh/dsh_preview.h"
#include "agents/download_pages.h"
#include "agents/generic_detection.h"
#include "agents/installation_precheck.h"
#include "agents/local_dispatcher.h"
#include "agents/codex/codex_reasoning_capabilities.h"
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
  return {[owner, environment](const Json& payload) { return workbuddy::detect_workbuddy(payload, *owner, environment); },
          [&applications = desktop.applications, environment](const Json&) {
            return workbuddy::launch_workbuddy(applications, environment);
          },
          [&opener = desktop.opener, download_page = settings.download_page](const Json& payload) {
            return workbuddy::open_workbuddy_download_page(payload, opener, download_page);
          },
          [owner, environment](const Json& payload) {
            return workbuddy::diagnose_workbuddy(payload, *owner, environment);
          },
          [&context, owner](const Json& payload) {
            return workbuddy::preview_workbuddy_connection({context.engine, context.running_agents, *owner},
                                                           payload);
          }};
}

}  // namespace

LocalOperationHandlers program_local_operation_handlers(const engine::EngineContext& context,
                                                        std::string gateway_origin, AgentDesktop desktop,
                                                        WorkBuddySettings workbuddy, AgentEnvironment environment) {
  LocalOperationHandlers handlers;
  // The diagnosis is built on the same detection that answers `detect`.
  const PayloadHandler generic_detect = [gateway_origin, environment](const Json& payload) {
    return detect_generic_agent(payload, gateway_origin, environment);
  };
  handlers.generic = {
      generic_detect,
      [&terminal = desktop.terminal, &applications = desktop.applications, environment](const Json& payload) {
        return launch_generic_agent(payload, terminal, applications, environment);
      },
      [&opener = desktop.opener, pages = desktop.download_pages](const Json& payload) {
        return open_agent_download_page(payload, pages, opener);
      },
      [generic_detect, environment](const Json& payload) {
        return diagnose_generic_agent(payload, generic_detect, environment);
      },
      [&context, gateway_origin, environment](const Json& payload) {
        return preview_generic_connection(
            {context.engine, context.running_agents, program_configurators(), gateway_origin, environment}, payload);
      }};
  handlers.deepseek_harness = {
      [gateway_origin, environment](const Json& payload) { return dsh::detect_dsh(payload, gateway_origin, environment); },
      [&applications = desktop.applications, environment](const Json& payload) {
        return dsh::launch_dsh(payload, applications, environment);
      },
      [&opener = desktop.opener, url = dsh::dsh_download_url(desktop.download_pages.deepseek_harness)](
          const Json& payload) { return dsh::open_dsh_download_page(payload, opener, url); },
      [gateway_origin, environment](const Json& payload) {
        return dsh::diagnose_dsh(payload, gateway_origin, environment);
      },
      [&context, gateway_origin](const Json& payload) {
        return dsh::preview_dsh_connection(context.engine, payload, gateway_origin);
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
  const engine::DisconnectAgentSteps disconnect_steps{
      [](std::string_view agent_id, const Json& payload) { return resolve_agent_home(agent_id, payload); },
      [families = handlers](const Json& payload) { return detect_agent(families, payload); }};
  handlers.disconnect = [&context, disconnect_steps](const Json& payload, const std::filesystem::path& data_dir) {
    return engine::disconnect_agent(context, disconnect_steps, payload, data_dir);
  };
  handlers.list_backups = [&context](const std::filesystem::path& data_dir) {
    return engine::list_backups(data_dir, context.roots);
  };
  handlers.history_preview = [&context](const Json& payload) {
    return engine::preview_history_migration(context, payload);
  };
  handlers.codex_capabilities = [environment](const Json& payload) {
    return codex::codex_reasoning_capabilities(payload, environment);
  };
  return handlers;
}

}  // namespace tavro::agents
