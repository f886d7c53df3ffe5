// A Codex connection through `local_command`, with the program's own handler
// table and configurators: what the page sends, what the plan would write.
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "support/local_command_harness.h"
#include "support/program_handlers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::agents::codex {
namespace {

// GoogleTest builds a new fixture for each test, so plans, environment changes and the temporary
// Codex home are not shared between the two tests.
class CodexLocalCommandTest : public ::testing::Test {
 protected:
  CodexLocalCommandTest() {
    // Values inherited from the developer's shell must not influence the connection, since the
    // tests expect the harness gateway and the key from the payload.
    for (const char* name : {"OPENAI_BASE_URL", "OPENAI_API_KEY", "CODEX_API_KEY"}) env_.unset(name);
    harness_.installed().install_cli("codex");
    harness_.installed().install_desktop("codex-desktop");
  }

  Result<Json> local(const std::string& operation, const Json& payload) { return harness_.local(operation, payload); }

  // The bytes the plan would write, by file name.
  std::map<std::string, std::string> planned_files(const std::string& plan_id) {
    std::map<std::string, std::string> files;
    // Only the last path component is the key, so two planned files with the same name in
    // different directories would collapse into one entry.
    for (const auto& [path, bytes] : harness_.planned_files(plan_id)) files[path.filename().string()] = bytes;
    return files;
  }

  testing::ScopedEnv env_;
  testing::LocalCommandHarness harness_;
  testing::TempDir codex_home_;
};

TEST_F(CodexLocalCommandTest, PreviewThenCancelAKeepLoginConnection) {
  // The payload below carries no home, so this must be set before the preview is requested.
  env_.set("CODEX_HOME", codex_home_.path().string());
  // The comments and the unrelated `docs` server are there to show that the user's own text
  // survives the edit.
  const std::string config = "# mine\nmodel = \"gpt-5.1\"  # daily\n\n[mcp_servers.docs]\ncommand = \"npx\"\n";
  testing::write_file(codex_home_ / "config.toml", config);
  // `preserveCodexLogin` needs an existing login; without this file the preview is refused, as in
  // the next test.
  testing::write_file(codex_home_ / "auth.json", R"({"tokens": {"access_token": "at"}})");
  // As the page sends it: no home (the shell fills in CODEX_HOME).
  const Json payload = {{"agentId", "codex-cli"},
                        {"model", "gpt-5.4"},
                        {"models", {"gpt-5.4", "gpt-5.2"}},
                        {"apiKey", "sk-page-key"},
                        {"preserveCodexLogin", true},
                        {"reasoningEffort", "high"},
                        {"reasoning", {{"gpt-5.2", {{"levels", {"low", "medium"}}, {"default", "low"}}}}}};
  auto preview = local("connection_preview", payload);
  ASSERT_TRUE(preview.ok()) << preview.error();
  EXPECT_EQ(preview->at("home"), codex_home_.path().string());
  // The braces make a one-element array, so a second warning would fail the comparison too.
  EXPECT_EQ(preview->at("warnings"), Json{"Changing the Codex provider may separate existing history"});
  // Searching the whole serialized answer catches the key in whichever field it might appear.
  EXPECT_EQ(preview->dump().find("sk-page-key"), std::string::npos);
  const std::string plan_id = preview->at("planId").get<std::string>();

  const auto files = planned_files(plan_id);
  // Two files means the config and the catalog: `auth.json` is not among the planned writes.
  ASSERT_EQ(files.size(), 2u);
  const std::string& new_config = files.at("config.toml");
  // The model changes from gpt-5.1 to gpt-5.4 in place, with the comments around it kept.
  EXPECT_TRUE(new_config.starts_with("# mine\nmodel = \"gpt-5.4\"  # daily\n")) << new_config;
  const toml::table table = toml::parse(new_config);
  EXPECT_EQ(table["model_reasoning_effort"].value<std::string>(), "high");
  EXPECT_EQ(table["mcp_servers"]["docs"]["command"].value<std::string>(), "npx");
  EXPECT_EQ(table["model_providers"]["tavro_connect"]["base_url"].value<std::string>(),
            std::string(testing::kTestGatewayOrigin) + "/v1");
  EXPECT_EQ(table["model_providers"]["tavro_connect"]["experimental_bearer_token"].value<std::string>(), "sk-page-key");
  const Json catalog = Json::parse(files.at("tavro-models.json"));
  ASSERT_EQ(catalog.at("models").size(), 2u);
  // Entries follow the order of the payload's `models`, so index 1 is gpt-5.2, whose default "low"
  // comes from `reasoning`.
  EXPECT_EQ(catalog.at("models")[1].at("slug"), "gpt-5.2");
  EXPECT_EQ(catalog.at("models")[1].at("default_reasoning_level"), "low");

  // Nothing was written by the preview.
  EXPECT_EQ(testing::read_file(codex_home_ / "config.toml"), config);
  EXPECT_FALSE(std::filesystem::exists(codex_home_ / "tavro-models.json"));

  auto cancel = local("connection_cancel", Json{{"planId", plan_id}});
  ASSERT_TRUE(cancel.ok()) << cancel.error();
  EXPECT_EQ(cancel->at("cancelled"), true);
  // The same id gave two files before, so an empty result shows that cancelling dropped the plan.
  EXPECT_TRUE(planned_files(plan_id).empty());
}

TEST_F(CodexLocalCommandTest, ARefusedPreviewAnswersThePlainErrorText) {
  const Json payload = {{"agentId", "codex-desktop"},
                        {"home", codex_home_.path().string()},
                        {"model", "gpt-5.4"},
                        {"apiKey", "sk-page-key"},
                        {"preserveCodexLogin", true}};
  // The temporary home is empty here, so there is no login to keep and the request fails with the
  // code and its message.
  EXPECT_EQ(local("connection_preview", payload).error(), "codex_login_required: ChatGPT login is missing or disabled");
}

}  // namespace
}  // namespace tavro::agents::codex
