// Claude Code and Kimi Code connections through the page's local_command, on the
// program's own handler table: the preview reads the real files in a temporary
// home and registers the plan whose bytes the apply will write.
#include <gtest/gtest.h>

#include "support/local_command_harness.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::agents {
namespace {

using testing::read_file;
using testing::write_file;

// Sends connection_preview through the program's handler table and compares three things: the
// answer, the bytes in the registered plan and the file on disk. Each test writes a settings file
// into the temporary user home before it previews, and the planId in the answer is what
// planned_bytes uses to look the plan up in the harness. The file has to keep its old bytes
// throughout, since nothing here applies a plan. A refused preview must leave the plan table
// empty.
class GenericConnectionCommandTest : public ::testing::Test {
 protected:
  GenericConnectionCommandTest() {
    // Values from the shell that runs the tests would otherwise be visible to the code under test
    // and could make the outcome depend on the machine.
    for (const char* name : {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL"}) env_.unset(name);
    harness_.installed().install_cli("claude");
    harness_.installed().install_cli("kimi");
  }

  Result<Json> local_command(const std::string& operation, const Json& payload) {
    return harness_.local(operation, payload);
  }

  Json preview(const std::string& agent, const std::filesystem::path& home) {
    // kimi-k2 is sent twice on purpose. The planned model picker lists it once, at its first
    // place, followed by gpt-5.1.
    auto answer = local_command("connection_preview", Json{{"agentId", agent},
                                                           {"home", home.string()},
                                                           {"model", "kimi-k2"},
                                                           {"models", {"kimi-k2", "gpt-5.1", "kimi-k2"}},
                                                           {"apiKey", "sk-live"}});
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : Json();
  }

  // The bytes that the registered plan writes to `path`, its one change.
  std::string planned_bytes(const std::string& plan_id, const std::filesystem::path& path) {
    const auto files = harness_.planned_files(plan_id);
    EXPECT_EQ(files.size(), 1u);
    auto found = files.find(path);
    if (found == files.end()) {
      // ADD_FAILURE records the failure and goes on, which a helper with a return value needs. The
      // empty text returned next then fails the caller's comparison as well.
      ADD_FAILURE() << "no change of " << path;
      return {};
    }
    return found->second;
  }

  std::size_t registered_plans() {
    // The plans are reached through the lock's result, which lives until the return, so the table
    // is counted while it is held.
    auto plans = harness_.program().engine.plan_lock.lock();
    return plans.ok() ? (*plans)->size() : 0;
  }

  testing::ScopedEnv env_;
  testing::LocalCommandHarness harness_;
  // Initialised from harness_, so it has to be declared after it: members are constructed in the
  // order of their declaration.
  const std::filesystem::path home_ = harness_.user_home();
};

TEST_F(GenericConnectionCommandTest, ClaudeCodePreviewRegistersTheNewSettings) {
  const auto home = home_ / ".claude";
  std::filesystem::create_directory(home);
  write_file(home / "settings.json", R"({"env": {"ANTHROPIC_API_KEY": "sk-old"}, "theme": "dark"})");
  const Json answer = preview("claude-cli", home);
  EXPECT_EQ(answer["agentId"], "claude-cli");
  EXPECT_EQ(answer["kind"], "connection");
  EXPECT_EQ(answer["stats"]["changedFiles"], 1);
  // The order of the two warnings counts, because they are compared as one array. The extra
  // parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(answer["warnings"],
            (Json{"Conflicting ANTHROPIC_API_KEY is removed from this settings file; original is in the backup",
                  "The imported model picker requires Claude Code 2.1.242 or later; existing managed model policies "
                  "still apply"}));
  ASSERT_EQ(answer["changes"].size(), 1u);
  EXPECT_EQ(answer["changes"][0]["kind"], "update");
  EXPECT_EQ(answer["changes"][0]["path"], (home / "settings.json").string());
  // Searching the whole dump covers every field of the answer, so neither the new key nor the one
  // being replaced can reach the page through a change or a warning.
  EXPECT_EQ(answer.dump().find("sk-live"), std::string::npos);
  EXPECT_EQ(answer.dump().find("sk-old"), std::string::npos);

  // The old API key is gone, the token, address and model take its place in env, and theme stays.
  // Keys come out in alphabetical order and no line break follows the last brace, so the
  // comparison is exact to the byte.
  EXPECT_EQ(planned_bytes(answer["planId"], home / "settings.json"),
            "{\n"
            "  \"env\": {\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"sk-live\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"" +
                std::string(testing::kTestGatewayOrigin) +
                "\",\n"
                "    \"ANTHROPIC_MODEL\": \"kimi-k2\"\n"
                "  },\n"
                "  \"modelPicker\": {\n"
                "    \"options\": [\n"
                "      {\n"
                "        \"model\": \"kimi-k2\"\n"
                "      },\n"
                "      {\n"
                "        \"model\": \"gpt-5.1\"\n"
                "      }\n"
                "    ],\n"
                "    \"replaceBuiltInOptions\": true\n"
                "  },\n"
                "  \"theme\": \"dark\"\n"
                "}");
  // The preview wrote nothing.
  EXPECT_EQ(read_file(home / "settings.json"), R"({"env": {"ANTHROPIC_API_KEY": "sk-old"}, "theme": "dark"})");

  // The id from the preview is enough to cancel, and the positive answer shows that the plan was
  // still registered.
  auto cancelled = local_command("connection_cancel", Json{{"planId", answer["planId"]}});
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ((*cancelled)["cancelled"], true);
}

TEST_F(GenericConnectionCommandTest, ClaudeCodeSettingsKeepTheUsersNumbersAsWritten) {
  const auto home = home_ / ".claude";
  std::filesystem::create_directory(home);
  // Each number would change if it were parsed and printed again: the 30-digit integer exceeds 64
  // bits, -0 could lose its sign and 1.50 its last zero.
  write_file(home / "settings.json",
             R"({"limits": {"big": 123456789012345678901234567890, "neg": -0, "ratio": 1.50, "plain": 7}})");
  const Json answer = preview("claude-cli", home);
  const std::string planned = planned_bytes(answer["planId"], home / "settings.json");
  // "plain" now stands before "ratio", because the keys are sorted while the digits are copied as
  // written.
  EXPECT_NE(planned.find("  \"limits\": {\n"
                         "    \"big\": 123456789012345678901234567890,\n"
                         "    \"neg\": -0,\n"
                         "    \"plain\": 7,\n"
                         "    \"ratio\": 1.50\n"
                         "  },\n"),
            std::string::npos)
      << planned;
}

TEST_F(GenericConnectionCommandTest, KimiPreviewRegistersTheEditedConfig) {
  const auto home = home_ / ".kimi";
  std::filesystem::create_directory(home);
  const std::string original = testing::read_test_fixture("agents/kimi/fixtures/kimi_config.toml");
  write_file(home / "config.toml", original);
  const Json answer = preview("kimi-code", home);
  EXPECT_EQ(answer["agentId"], "kimi-code");
  // Braces around a single string make an array with one element, which is the form of the
  // warnings.
  EXPECT_EQ(answer["warnings"], (Json{"Kimi config uses the official kimi-cli 1.52 schema; model capability fields "
                                      "are preserved and not guessed"}));
  ASSERT_EQ(answer["changes"].size(), 1u);
  EXPECT_EQ(answer["changes"][0]["kind"], "update");
  EXPECT_EQ(answer.dump().find("sk-live"), std::string::npos);
  EXPECT_EQ(answer.dump().find("sk-secret"), std::string::npos);  // the user's own provider key

  // The stored result has a fixed address and key. Both are exchanged for those of this run, and
  // the rest of the file must match as stored.
  std::string expected = testing::read_test_fixture("agents/kimi/fixtures/kimi_config.connected.toml");
  const std::string provider_before = "base_url = \"https://gw.example/v1\", api_key = \"sk-test\"";
  expected.replace(expected.find(provider_before), provider_before.size(),
                   "base_url = \"" + std::string(testing::kTestGatewayOrigin) + "/v1\", api_key = \"sk-live\"");
  EXPECT_EQ(planned_bytes(answer["planId"], home / "config.toml"), expected);
  EXPECT_EQ(read_file(home / "config.toml"), original);
}

TEST_F(GenericConnectionCommandTest, ARefusedConfigRegistersNoPlan) {
  // In the second case the NUL is appended as a char, since a plain literal would end there. The
  // object before it has 17 characters, so the NUL is at column 18, which is the column the error
  // names.
  struct Case {
    std::string agent;
    std::string file;  // below the agent's folder in the user home
    std::string content;
    std::string error;
  } cases[] = {
      {"kimi-code", ".kimi/config.toml", "providers = \"x\"\n",
       "invalid_config: Kimi config item providers must be a table"},
      // A NUL ends no JSON text: the settings are refused, never cut before it.
      {"claude-cli", ".claude/settings.json", std::string(R"({"theme": "dark"})") + '\0' + R"({"env": {"KEEP": "me"}})",
       "invalid_config: invalid JSON at line 1 column 18"},
  };
  for (const auto& c : cases) {
    const auto file = home_ / c.file;
    std::filesystem::create_directories(file.parent_path());
    write_file(file, c.content);
    auto answer = local_command(
        "connection_preview",
        Json{{"agentId", c.agent}, {"home", file.parent_path().string()}, {"model", "m1"}, {"apiKey", "sk-live"}});
    ASSERT_FALSE(answer.ok()) << c.agent;
    EXPECT_EQ(answer.error(), c.error) << c.agent;
    // Both cases share one program, so a plan left by the first would still be counted in the
    // second.
    EXPECT_EQ(registered_plans(), 0u) << c.agent;
    EXPECT_EQ(read_file(file), c.content) << c.agent;
  }
}

}  // namespace
}  // namespace tavro::agents
