#include "shell/engine_wiring.h"

#include "agents/agent_homes.h"
#include "agents/agent_ids.h"
#include "agents/codex/codex_running.h"
#include "agents/program_agent_steps.h"
#include "build_settings.h"
#include "platform/known_folders.h"
#include "shell/home_fill.h"

namespace tavro::shell {

engine::EngineContext program_engine_context(UserHomeResolver user_home) {
  auto codex_default_home = [user_home = std::move(user_home)]() -> std::optional<std::filesystem::path> {
    auto profile = user_home();
    if (!profile) return std::nullopt;
    return canonicalize_or_keep(
        agents::agent_home_dir(agents::kCodexCli, *profile, agents::system_agent_environment()));
  };
  static const agents::ProgramAgentSteps agent_steps(build::kGatewayOrigin, build::kIdentifier);
  return engine::EngineContext{
      engine::process_change_engine(),
      engine::BackupRootSettings{build::kIdentifier, build::kPreviousIdentifier,
                                 platform::user_locks_dir(build::kIdentifier)},
      agents::codex::codex_running_check(agents::codex::system_codex_running_probe(std::move(codex_default_home))),
      agent_steps,
  };
}

}  // namespace tavro::shell
