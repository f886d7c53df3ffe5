#include "agents/agent_homes.h"

#include <gtest/gtest.h>

#include "agents/agent_ids.h"
#include "fakes/fake_registry.h"
#include "support/fake_environment.h"
#include "support/local_request_of.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::agents {
namespace {

using testing::FakeEnvironment;
using testing::FakeRegistry;
using testing::ScopedEnv;
using testing::TempDir;

const std::filesystem::path kUser = "/home/tester";

// Every variable that moves a home, unset, with a known local application data folder.
class AgentHomesTest : public ::testing::Test {
 protected:
  AgentHomesTest() {
    for (const char* name : {"CODEX_HOME", "DSH_HOME", "WORKBUDDY_CONFIG_DIR"}) env_.unset(name);
    env_.set("XDG_DATA_HOME", "/data/local");
  }
  ScopedEnv env_;
};

TEST_F(AgentHomesTest, TheHomeTable) {
  struct Case {
    std::string agent_id;
    std::filesystem::path home;
  };
  const Case cases[] = {
      {"codex-cli", kUser / ".codex"},      {"codex-desktop", kUser / ".codex"},
      {"claude-cli", kUser / ".claude"},    {"claude-desktop", "/data/local/Claude-3p"},
      {"kimi-code", kUser / ".kimi"},       {"workbuddy", kUser / ".workbuddy"},
      {"deepseek-harness", kUser / ".dsh"}, {"Codex-CLI", kUser / ".codex"},
      {" codex-cli", kUser / ".codex"},     {"", kUser / ".codex"},
      {"gemini", kUser / ".codex"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(agent_home_dir(c.agent_id, kUser, agents::system_agent_environment()), c.home) << c.agent_id;
}

TEST_F(AgentHomesTest, OverrideVariablesMoveOnlyTheirOwnAgents) {
  env_.set("CODEX_HOME", "  /opt/codex\t");
  env_.set("DSH_HOME", "/opt/dsh");
  env_.set("WORKBUDDY_CONFIG_DIR", "/opt/wb");
  EXPECT_EQ(agent_home_dir("codex-cli", kUser, agents::system_agent_environment()), "/opt/codex");
  EXPECT_EQ(agent_home_dir("codex-desktop", kUser, agents::system_agent_environment()), "/opt/codex");
  EXPECT_EQ(agent_home_dir("deepseek-harness", kUser, agents::system_agent_environment()), "/opt/dsh");
  EXPECT_EQ(agent_home_dir("workbuddy", kUser, agents::system_agent_environment()), "/opt/wb");
  // Ids outside the table get the Codex folder, never CODEX_HOME.
  EXPECT_EQ(agent_home_dir("CODEX-CLI", kUser, agents::system_agent_environment()), kUser / ".codex");
  EXPECT_EQ(agent_home_dir("other", kUser, agents::system_agent_environment()), kUser / ".codex");
  EXPECT_EQ(agent_home_dir("claude-cli", kUser, agents::system_agent_environment()), kUser / ".claude");
}

TEST_F(AgentHomesTest, TheHomesMoveByTheGivenEnvironmentNotByTheProcesses) {
  env_.set("CODEX_HOME", "/opt/process-codex");
  FakeEnvironment variables;
  variables.set("CODEX_HOME", "/opt/given-codex");
  variables.set("DSH_HOME", "/opt/given-dsh");
  FakeRegistry registry;
  const AgentEnvironment environment{registry, variables};
  EXPECT_EQ(agent_home_dir("codex-cli", kUser, environment), "/opt/given-codex");
  EXPECT_EQ(agent_home_dir("deepseek-harness", kUser, environment), "/opt/given-dsh");
  EXPECT_EQ(agent_home_dir("workbuddy", kUser, environment), kUser / ".workbuddy");
}

TEST_F(AgentHomesTest, EnvDirOverrideUsesOnlyAbsoluteValues) {
  const std::filesystem::path fallback = kUser / ".codex";
  struct Case {
    std::optional<std::string> value;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {std::nullopt, fallback},
      {"", fallback},
      {"   ", fallback},
      {"relative/codex", fallback},
      {"./codex", fallback},
      {"~/codex", fallback},
      {"/abs/codex", "/abs/codex"},
      {" \u3000/abs/codex\u00a0\n", "/abs/codex"},
      {"/abs/with inner blank", "/abs/with inner blank"},
      {"/abs/\xFF", fallback},  // not valid Unicode
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    if (c.value) {
      env.set("CODEX_HOME", *c.value);
    } else {
      env.unset("CODEX_HOME");
    }
    EXPECT_EQ(env_dir_override("CODEX_HOME", fallback, agents::system_agent_environment()), c.expected)
        << c.value.value_or("(unset)");
  }
}

TEST_F(AgentHomesTest, ClaudeDesktopsHomeFollowsTheLocalAppDataFolderNotTheUserHome) {
  env_.set("XDG_DATA_HOME", "relative");  // ignored: the profile folder's share folder then
  env_.set("HOME", "/home/other");
  EXPECT_EQ(agent_home_dir("claude-desktop", kUser, agents::system_agent_environment()),
            "/home/other/.local/share/Claude-3p");
}

TEST_F(AgentHomesTest, ResolveMovesClaudeDesktopsOwnFolderToItsSibling) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Claude");
  std::filesystem::create_directories(dir / "claude");
  const auto base = std::filesystem::canonical(dir.path());
  auto payload = [&](const char* name) { return Json{{"home", (dir / name).string()}}; };

  EXPECT_EQ(*resolve_agent_home("claude-desktop", testing::request_of(payload("Claude"))), base / "Claude-3p");
  EXPECT_EQ(*resolve_agent_home("claude-desktop", testing::request_of(payload("claude"))), base / "claude");
  EXPECT_EQ(*resolve_agent_home("claude-desktop", testing::request_of(payload("Claude-3p"))), base / "Claude-3p");
  EXPECT_EQ(*resolve_agent_home("claude-cli", testing::request_of(payload("Claude"))), base / "Claude");
  EXPECT_EQ(*resolve_agent_home("Claude-desktop", testing::request_of(payload("Claude"))), base / "Claude");

  // The sibling must pass the same validation.
  std::filesystem::create_directory_symlink(dir / "claude", dir / "Claude-3p");
  EXPECT_EQ(resolve_agent_home("claude-desktop", testing::request_of(payload("Claude"))).error(),
            "unsafe_path: Symbolic-link directories are not supported");
  EXPECT_EQ(resolve_agent_home("codex-cli", testing::request_of(Json{{"home", "rel"}})).error(),
            "unsafe_path: An absolute data directory is required");
}

TEST(AgentFamily, OnlyTheExactIdsLeaveTheGenericFamily) {
  struct Case {
    Json payload;
    AgentFamily family;
  };
  const Case cases[] = {
      {Json{{"agentId", "deepseek-harness"}}, AgentFamily::DeepSeekHarness},
      {Json{{"agentId", "workbuddy"}}, AgentFamily::WorkBuddy},
      {Json{{"agentId", " workbuddy"}}, AgentFamily::Generic},
      {Json{{"agentId", "WorkBuddy"}}, AgentFamily::Generic},
      {Json{{"agentId", "deepseek-harness "}}, AgentFamily::Generic},
      {Json{{"agentId", "codex-cli"}}, AgentFamily::Generic},
      {Json{{"agentId", 7}}, AgentFamily::Generic},
      {Json::object(), AgentFamily::Generic},
      {Json(nullptr), AgentFamily::Generic},
  };
  for (const auto& c : cases) EXPECT_EQ(agent_family_of(c.payload), c.family) << c.payload.dump();
}

}  // namespace
}  // namespace tavro::agents
