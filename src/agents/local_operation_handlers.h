// The handlers that the local-operation dispatcher reaches, one named member per
// operation (and per agent family where the operation is agent-specific). The
// program's own table comes from `program_local_operation_handlers`, given what
// the shell wires into the change engine; tests hand the dispatcher tables of
// their own.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "agents/agent_environment.h"
#include "agents/download_pages.h"
#include "agents/local_request.h"
#include "core/json.h"
#include "core/result.h"
#include "engine/engine_context.h"
#include "platform/application_launcher.h"
#include "platform/opener.h"
#include "platform/terminal.h"

namespace tavro::agents {

using RequestHandler = std::function<Result<Json>(const LocalRequest& request)>;
using PlanHandler = std::function<Result<Json>(const std::string& plan_id, const std::filesystem::path& data_dir)>;
using BackupHandler = std::function<Result<Json>(const std::string& backup_id, const std::filesystem::path& data_dir)>;

// The five agent-specific operations of one agent family.
struct FamilyHandlers {
  RequestHandler detect;
  RequestHandler launch;
  RequestHandler download;
  RequestHandler diagnose;
  RequestHandler preview;
};

struct LocalOperationHandlers {
  FamilyHandlers generic;
  FamilyHandlers deepseek_harness;
  FamilyHandlers workbuddy;
  // Adds the restorable backup and, for the Codex desktop client, the comparison
  // version to a successful detect answer.
  std::function<Result<Json>(Json answer, const std::filesystem::path& data_dir)> extend_detect_answer;
  PlanHandler apply_plan;  // connection_apply and history_apply
  std::function<Result<Json>(const std::string& plan_id)> cancel_plan;
  BackupHandler restore_backup;  // connection_restore and history_restore
  std::function<Result<Json>(const LocalRequest& request, const std::filesystem::path& data_dir)> disconnect;
  std::function<Result<Json>(const std::filesystem::path& data_dir)> list_backups;
  RequestHandler history_preview;
  RequestHandler codex_capabilities;
};

// What launching an agent and opening its maker's page need of the desktop: the
// terminal for command-line agents, the application launcher for desktop
// agents, the opener for web pages, and the pages' origins (settings of the
// build).
struct AgentDesktop {
  platform::TerminalLauncher& terminal;
  platform::ApplicationLauncher& applications;
  platform::Opener& opener;
  DownloadPageOrigins download_pages;
};

// What the WorkBuddy connector takes from the build besides the gateway origin.
struct WorkBuddySettings {
  std::string identifier;     // the application identifier: the mark on the program's model entries
  std::string download_page;  // the maker's download page, an https URL
};

// The handlers of this program. The context, the terminal, the application
// launcher, the opener and what the environment refers to must outlive the
// table. The connectors route agents to `gateway_origin`, the gateway's https
// origin.
LocalOperationHandlers program_local_operation_handlers(const engine::EngineContext& context,
                                                        std::string gateway_origin, AgentDesktop desktop,
                                                        WorkBuddySettings workbuddy, AgentEnvironment environment);

}  // namespace tavro::agents
