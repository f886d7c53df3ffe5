#include "agents/agent_launch.h"

#include <gtest/gtest.h>

#include "agents/local_dispatcher.h"
#include "support/local_request_of.h"
#include "support/program_handlers.h"
#include "support/recording_application_launcher.h"
#include "support/recording_terminal.h"
#include "support/search_sandbox.h"

namespace tavro::agents {
namespace {

using testing::RecordingApplicationLauncher;
using testing::RecordingTerminal;
using testing::SearchSandbox;

// A sandboxed machine: command-line programs go into one folder on PATH, desktop
// applications into the program folder under LOCALAPPDATA.
class AgentLaunch : public ::testing::Test {
 protected:
  AgentLaunch() { sandbox_.env.set("PATH", bin().string()); }

  std::filesystem::path bin() const { return sandbox_.root / "bin"; }
  std::filesystem::path install_program(const std::string& name) {
    return SearchSandbox::write_program(bin() / name, "touch \"$0.ran\"\n");
  }
  std::filesystem::path install_desktop(const std::string& folder, const std::string& exe) {
    const std::filesystem::path local = sandbox_.root / "local";
    sandbox_.env.set("LOCALAPPDATA", local.string());
    std::filesystem::create_directories(local / folder);
    testing::write_file(local / folder / exe, "MZ");
    return local / folder / exe;
  }
  Result<Json> launch(const Json& payload) {
    return launch_generic_agent(payload, terminal_, applications_, agents::system_agent_environment());
  }

  SearchSandbox sandbox_;
  RecordingTerminal terminal_;
  RecordingApplicationLauncher applications_;
};

TEST_F(AgentLaunch, ACommandLineAgentOpensAnEmptyTerminalAndReportsItsProgram) {
  for (const auto& [agent, program] :
       {std::pair{"codex-cli", "codex"}, {"claude-cli", "claude"}, {"kimi-code", "kimi"}}) {
    const std::filesystem::path found = install_program(program);
    const int before = terminal_.opened();
    auto answer = launch(Json{{"agentId", agent}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, (Json{{"agentId", agent}, {"installPath", found.string()}, {"launched", true}}));
    EXPECT_EQ(terminal_.opened(), before + 1) << agent;
    // The program only proves the installation: it is never run for the user.
    EXPECT_FALSE(std::filesystem::exists(found.string() + ".ran")) << agent;
  }
  EXPECT_TRUE(applications_.started().empty());
}

TEST_F(AgentLaunch, ADesktopAgentsApplicationIsStartedItself) {
  for (const auto& [agent, folder, exe] :
       {std::tuple{"claude-desktop", "Claude", "Claude.exe"}, std::tuple{"codex-desktop", "Codex", "Codex.exe"}}) {
    const std::filesystem::path found = install_desktop(folder, exe);
    auto answer = launch(Json{{"agentId", agent}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, (Json{{"agentId", agent}, {"installPath", found.string()}, {"launched", true}}));
    EXPECT_EQ(applications_.started().back(), found.string());
  }
  EXPECT_EQ(applications_.started().size(), 2u);
  EXPECT_EQ(terminal_.opened(), 0);
}

TEST_F(AgentLaunch, AnAgentThatIsNotInstalledIsNamedInTheAnswer) {
  const std::pair<const char*, const char*> cases[] = {
      {"codex-cli", "agent_not_found: Install codex first"},
      {"claude-cli", "agent_not_found: Install claude first"},
      {"kimi-code", "agent_not_found: Install kimi first"},
      {"codex-desktop", "agent_not_found: Install codex-desktop first"},
      {"claude-desktop", "agent_not_found: Install claude-desktop first"},
  };
  // A program of another agent, and one that cannot be started, do not count.
  install_program("claude-desktop");
  SearchSandbox::write_program(bin() / "kimi", "");
  ::chmod((bin() / "kimi").c_str(), 0644);
  for (const auto& [agent, error] : cases) EXPECT_EQ(launch(Json{{"agentId", agent}}).error(), error) << agent;
  EXPECT_EQ(terminal_.opened(), 0);
  EXPECT_TRUE(applications_.started().empty());
}

TEST_F(AgentLaunch, AFailedStartIsALaunchFailureWithTheSystemsText) {
  install_program("codex");
  terminal_.fail_with("x-terminal-emulator could not be started: No such file or directory");
  EXPECT_EQ(launch(Json{{"agentId", "codex-cli"}}).error(),
            "launch_failed: x-terminal-emulator could not be started: No such file or directory");

  install_desktop("Claude", "Claude.exe");
  applications_.fail_with("Claude.exe could not be started: Permission denied");
  EXPECT_EQ(launch(Json{{"agentId", "claude-desktop"}}).error(),
            "launch_failed: Claude.exe could not be started: Permission denied");
}

TEST_F(AgentLaunch, TheIdIsRequiredAndComparedExactly) {
  for (const Json& payload : {Json::object(), Json{{"agentId", "  "}}, Json{{"agentId", 7}}, Json{{"agentId", nullptr}},
                              Json::array({"codex-cli"})}) {
    EXPECT_EQ(launch(payload).error(), "invalid_input: agentId is required") << payload.dump();
  }
  install_program("codex");
  for (const char* agent : {"Codex-CLI", " codex-cli", "codex-cli ", "workbuddy", "deepseek-harness", "codex"}) {
    EXPECT_EQ(launch(Json{{"agentId", agent}}).error(), "unsupported_agent: Unknown terminal client") << agent;
  }
  EXPECT_EQ(terminal_.opened(), 0);
}

TEST_F(AgentLaunch, TheProgramsTableLaunchesGenericAgents) {
  const std::filesystem::path found = install_program("kimi");
  testing::ProgramTable program;
  auto answer = dispatch_local_operation(program.handlers, "agent_launch",
                                         testing::request_of(Json{{"agentId", "kimi-code"}}), "/data");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->at("installPath"), found.string());
  EXPECT_EQ(program.terminal.opened(), 1);
}

}  // namespace
}  // namespace tavro::agents
