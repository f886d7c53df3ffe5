// The program's local-operation table over a change engine of the test's own.
#pragma once

#include "agents/local_operation_handlers.h"
#include "agents/program_agent_steps.h"
#include "core/clock.h"
#include "engine/agent_steps.h"
#include "engine/change_engine.h"
#include "engine/engine_context.h"
#include "support/recording_application_launcher.h"
#include "support/recording_opener.h"
#include "support/recording_terminal.h"
#include "support/temp_dir.h"

namespace tavro::testing {

inline constexpr const char* kTestGatewayOrigin = "https://gateway.test";
// The application identifier and WorkBuddy download page of the test table.
inline constexpr const char* kTestAppIdentifier = "ai.tavro.connect.test";
inline constexpr const char* kTestWorkBuddyDownloadPage = "https://workbuddy.test/download";

inline agents::DownloadPageOrigins test_download_pages() {
  return {"https://codex-cli.test",      "https://codex-desktop.test", "https://claude-cli.test",
          "https://claude-desktop.test", "https://kimi-code.test",     "https://deepseek-harness.test"};
}

struct ProgramTable {
  ManualClock clock;
  engine::ChangeEngine engine{clock};
  agents::ProgramAgentSteps agent_steps{kTestGatewayOrigin, kTestAppIdentifier};
  // The per-user folder of identity locks, the test's own (two tables that
  // stand for two instances of the program may be given one).
  TempDir user_locks;
  engine::EngineContext context{engine, {"", "", user_locks / "home-locks"}, {}, agent_steps};
  // Nothing a test dispatches opens a real window or browser.
  RecordingTerminal terminal;
  RecordingApplicationLauncher applications;
  RecordingOpener opener;
  agents::LocalOperationHandlers handlers = agents::program_local_operation_handlers(
      context, kTestGatewayOrigin, {terminal, applications, opener, test_download_pages()},
      {kTestAppIdentifier, kTestWorkBuddyDownloadPage}, agents::system_agent_environment());
};

}  // namespace tavro::testing
