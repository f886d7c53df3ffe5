#include "agents/local_operation_handlers.h"

#include "agents/codex_default_home.h"
#include "agents/connection_preview.h"
#include "agents/installation_precheck.h"
#include "agents/reasoning_capabilities.h"
#include "agents/unbuilt_operations.h"
#include "engine/change_engine.h"
#include "engine/plan_store.h"

namespace tavro::agents {
namespace {

LocalOperationHandlers build_program_handlers() {
  LocalOperationHandlers handlers;
  handlers.generic = {&unbuilt::generic_detect, &unbuilt::generic_launch, &unbuilt::generic_download,
                      &unbuilt::generic_diagnose, [](const Json& payload) {
                        return preview_generic_connection(
                            {engine::process_change_engine(), program_agent_running_probe(), program_configurators()},
                            payload);
                      }};
  handlers.deepseek_harness = {&unbuilt::deepseek_harness_detect, &unbuilt::deepseek_harness_launch,
                               &unbuilt::deepseek_harness_download, &unbuilt::deepseek_harness_diagnose,
                               &unbuilt::deepseek_harness_preview};
  handlers.workbuddy = {&unbuilt::workbuddy_detect, &unbuilt::workbuddy_launch, &unbuilt::workbuddy_download,
                        &unbuilt::workbuddy_diagnose, &unbuilt::workbuddy_preview};
  handlers.extend_detect_answer = &extend_detect_answer;
  handlers.apply_plan = &unbuilt::apply_plan;
  handlers.cancel_plan = [](const std::string& plan_id) {
    return engine::cancel_plan(engine::process_change_engine(), plan_id);
  };
  handlers.restore_backup = &unbuilt::restore_backup;
  handlers.disconnect = &unbuilt::disconnect;
  handlers.list_backups = &unbuilt::list_backups;
  handlers.history_preview = &unbuilt::history_preview;
  handlers.codex_capabilities = [](const Json& payload) { return codex_reasoning_capabilities(payload); };
  return handlers;
}

}  // namespace

const LocalOperationHandlers& program_local_operation_handlers() {
  static const LocalOperationHandlers handlers = build_program_handlers();
  return handlers;
}

}  // namespace tavro::agents
