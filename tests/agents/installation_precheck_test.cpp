// The installation check before a connection preview, with fake programs on a
// temporary PATH and desktop applications in a temporary program folder, and
// the additions to a detect answer.
#include "agents/installation_precheck.h"

#include <gtest/gtest.h>

#include "agents/program_agent_steps.h"
#include "core/local_error.h"
#include "fakes/fake_registry.h"
#include "support/fake_agents.h"
#include "support/hand_made_backup.h"
#include "support/local_command_harness.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"

namespace tavro::agents {
namespace {

using testing::read_file;
using testing::write_file;

// The words before the colon form the error code and the rest is the text for the user. Nearly all
// tests here compare the whole string, so a change of wording in the check shows up as a failure.
const std::string kNoCli = "agent_not_found: Install the CLI before connecting";
const std::string kCliFails = "cli_unavailable: CLI failed to start or returned an error";

// Folds a Status into one string, so a single comparison covers both the outcome and the exact
// error. The environment is asked for anew on each call, so a program installed between two calls
// is seen by the second.
std::string precheck(const std::string& agent_id) {
  const Status status = check_agent_installed(Json{{"agentId", agent_id}}, agents::system_agent_environment());
  return status.ok() ? "passes" : status.error();
}

// Takes each agent through its states in order: nothing installed, only a desktop application, a
// program that fails, one that cannot start, and one that works. The failing states differ from
// the absent one in their error, because the remedy differs.
TEST(InstallationPrecheck, CommandLineAgentsNeedAProgramThatRuns) {
  const std::vector<std::pair<std::string, std::string>> programs = {
      {"codex-cli", "codex"}, {"claude-cli", "claude"}, {"kimi-code", "kimi"}};
  for (const auto& [agent, program] : programs) {
    // Made inside the loop, so each agent starts with nothing installed and the program of the
    // agent before it cannot count.
    testing::FakeAgents installed;
    EXPECT_EQ(precheck(agent), kNoCli) << agent;
    installed.install_desktop("codex-desktop");  // no desktop application stands in for a program
    EXPECT_EQ(precheck(agent), kNoCli) << agent;
    installed.install_cli(program, "exit 1\n");
    EXPECT_EQ(precheck(agent), kCliFails) << agent;
    installed.install_broken_cli(program);
    EXPECT_EQ(precheck(agent), kCliFails) << agent;
    // Only the exit status decides. A program that prints no version, or nothing at all, still
    // passes as long as it ends with 0.
    for (const char* body : {"echo 'v0.46.0'\n", "echo 'no version'\n", "exit 0\n"}) {
      installed.install_cli(program, body);
      EXPECT_EQ(precheck(agent), "passes") << agent << ": " << body;
    }
  }
}

// Running out of time is not a failure: the program did start, so a slow one must not be reported
// with kCliFails.
TEST(InstallationPrecheck, AProbePastItsDeadlinePasses) {
  testing::FakeAgents installed;
  // exec puts sleep in the place of the shell, so there is one process to end and no child left
  // behind. The full path works without a lookup on the temporary PATH.
  installed.install_cli("codex", "exec /bin/sleep 30\n");
  EXPECT_EQ(precheck("codex-cli"), "passes");
}

TEST(InstallationPrecheck, DesktopAgentsNeedTheirApplication) {
  for (const char* agent : {"codex-desktop", "claude-desktop", "workbuddy"}) {
    testing::FakeAgents installed;
    // Both programs are present before the first check, so the refusal shows that a command line
    // program never stands in for the application.
    installed.install_cli("codex");
    installed.install_cli("claude");
    EXPECT_EQ(precheck(agent), "agent_not_found: Install " + std::string(agent) + " before connecting");
    installed.install_desktop(agent);
    EXPECT_EQ(precheck(agent), "passes") << agent;
  }
}

TEST(InstallationPrecheck, DeepSeekHarnessTakesItsApplicationThenItsProgram) {
  testing::FakeAgents installed;
  // With neither form installed the answer is the command line error, not the "Install
  // deepseek-harness" text that the desktop agents get.
  EXPECT_EQ(precheck("deepseek-harness"), kNoCli);
  installed.install_broken_cli("dsh");
  EXPECT_EQ(precheck("deepseek-harness"), kCliFails);
  installed.install_cli("dsh");
  EXPECT_EQ(precheck("deepseek-harness"), "passes");
  // The program is broken again on purpose: with a working one, the pass below could not be
  // credited to the application.
  installed.install_broken_cli("dsh");
  installed.install_desktop("deepseek-harness");
  EXPECT_EQ(precheck("deepseek-harness"), "passes");  // the program is not asked
}

TEST(InstallationPrecheck, OnlyTheSevenIdsAsSent) {
  testing::FakeAgents installed;
  installed.install_cli("codex");
  // Ids are matched byte for byte, with no trimming and no change of case. The codex program is
  // installed, so a lenient match of " codex-cli" would pass instead of failing. Program names
  // such as "claude" are not ids either.
  for (const char* id : {"codex", " codex-cli", "Codex-CLI", "codex-cli\n", "claude"}) {
    EXPECT_EQ(precheck(id), "unsupported_agent: Unknown client") << id;
  }
  // A missing, blank or non-string id counts as not given, which is a different error from an id
  // that is given but unknown.
  for (const Json& payload : {Json::object(), Json{{"agentId", " "}}, Json{{"agentId", true}}}) {
    EXPECT_EQ(check_agent_installed(payload, agents::system_agent_environment()).error(),
              "invalid_input: agentId is required");
  }
}

TEST(InstallationPrecheck, TheCliChecksAlone) {
  testing::FakeAgents installed;
  // No path at all means not installed, while a path that cannot be started means the program
  // failed. Callers have to keep the two apart, since each has its own error.
  EXPECT_EQ(check_cli_runs(std::nullopt, agents::system_agent_environment()).error(), kNoCli);
  EXPECT_EQ(check_cli_runs(installed.bin() / "missing", agents::system_agent_environment()).error(), kCliFails);
  EXPECT_TRUE(check_cli_runs(installed.install_cli("anything"), agents::system_agent_environment()).ok());
  EXPECT_EQ(check_cli_by_name("other", agents::system_agent_environment()).error(), kNoCli);
  EXPECT_TRUE(check_cli_by_name("anything", agents::system_agent_environment()).ok());
}

// A refused preview never reaches the configurator: no plan, no file.
TEST(InstallationPrecheck, ARefusedPreviewWritesAndRegistersNothing) {
  testing::LocalCommandHarness harness;
  const auto home = harness.user_home() / ".claude";
  std::filesystem::create_directories(home);
  write_file(home / "settings.json", R"({"env": "not an object"})");  // the configurator would refuse it
  const Json payload{{"agentId", "claude-cli"}, {"home", home.string()}, {"model", "m1"}, {"apiKey", "sk-live"}};
  EXPECT_EQ(harness.local("connection_preview", payload).error(), kNoCli);
  EXPECT_EQ(read_file(home / "settings.json"), R"({"env": "not an object"})");
  // settings.json is the one entry allowed, so a backup or temporary file left beside it would be
  // noticed.
  EXPECT_EQ(testing::directory_contents(home).size(), 1u);
  EXPECT_TRUE(testing::directory_contents(harness.data_dir()).empty());
  {
    // The braces end the life of the guard, and so release the plan lock, before the harness is
    // called again below.
    auto plans = harness.program().engine.plan_lock.lock();
    ASSERT_TRUE(plans.ok());
    EXPECT_EQ((*plans)->size(), 0u);
  }
  Json unknown = payload;
  unknown["agentId"] = "claude";
  EXPECT_EQ(harness.local("connection_preview", unknown).error(), "unsupported_agent: Unknown client");

  // Installed, the same request reaches the configurator.
  harness.installed().install_cli("claude");
  // The broken settings.json is now what stops the request, which proves that the earlier kNoCli
  // came from a check made before the configurator ran.
  EXPECT_EQ(local_error_code(harness.local("connection_preview", payload).error()), "invalid_config");
}

// ---- detect additions ----

class DetectAdditions : public ::testing::Test {
 protected:
  Result<Json> extend(Json answer) {
    return extend_detect_answer(std::move(answer), data_dir_, {}, steps_, testing::environment_with(registry_));
  }

  // Must stay above data_dir_: members are initialised in the order of their declaration, and
  // data_dir_ is built from tmp_.
  testing::TempDir tmp_;
  std::filesystem::path data_dir_ = tmp_ / "data";
  testing::FakeRegistry registry_;
  ProgramAgentSteps steps_{"https://gateway.test", "ai.tavro.connect"};
};

TEST_F(DetectAdditions, EveryAnswerGetsItsRestorableBackupOrNull) {
  testing::HandMadeBackup backup(tmp_, "connection", "claude-cli");
  // The answer already carries a restoreBackupId. It has to be overwritten, with null if need be,
  // while the other fields come back unchanged.
  const Json answer{
      {"agentId", "claude-cli"}, {"home", backup.home().string()}, {"connected", true}, {"restoreBackupId", "stale"}};
  Json expected = answer;
  expected["restoreBackupId"] = nullptr;  // the backup has no manifest yet
  EXPECT_EQ(*extend_detect_answer(answer, backup.data_dir(), {}, steps_, testing::environment_with(registry_)),
            expected);

  backup.add_file("settings.json", "{}", "{\"env\": {}}");
  backup.write();
  expected["restoreBackupId"] = backup.id();
  EXPECT_EQ(*extend_detect_answer(answer, backup.data_dir(), {}, steps_, testing::environment_with(registry_)),
            expected);
}

TEST_F(DetectAdditions, TheCodexDesktopClientGetsItsStoreVersion) {
  const Json answer{{"agentId", "codex-desktop"}, {"home", (tmp_ / "home").string()}, {"installPath", nullptr}};
  EXPECT_EQ((*extend(answer))["comparisonVersion"], nullptr);

  const auto exe = tmp_ / "WindowsApps" / "OpenAI.Codex" / "app" / "Codex.exe";
  write_file(exe, "MZ");
  registry_.set_value(platform::RegistryRoot::CurrentUser,
                      "Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\"
                      "Repository\\Packages\\OpenAI.Codex_26.3.1.0_x64__publisher",
                      "PackageRootFolder", (tmp_ / "WindowsApps" / "OpenAI.Codex").string());
  Json installed = answer;
  installed["installPath"] = exe.string();
  EXPECT_EQ((*extend(installed))["comparisonVersion"], "26.3.1.0");
  // The package is still registered, but this executable lies outside its root folder, so no
  // version may be claimed for it.
  installed["installPath"] = (tmp_ / "elsewhere" / "Codex.exe").string();
  EXPECT_EQ((*extend(installed))["comparisonVersion"], nullptr);
}

TEST_F(DetectAdditions, AnAnswerWithoutHomeOrAgentOrScopeIsAnError) {
  const std::string home = (tmp_ / "home").string();
  EXPECT_EQ(extend(Json{{"agentId", "kimi-code"}}).error(), "invalid_input: home is required");
  EXPECT_EQ(extend(Json{{"agentId", "kimi-code"}, {"home", " "}}).error(), "invalid_input: home is required");
  EXPECT_EQ(extend(Json{{"home", home}}).error(), "invalid_input: agentId is required");
  // An unknown id is refused here with a text of its own, not with the "Unknown client" of the
  // installation check.
  EXPECT_EQ(extend(Json{{"agentId", "kimi"}, {"home", home}}).error(), "unsupported_agent: Unknown connection scope");
}

}  // namespace
}  // namespace tavro::agents
