#include "agents/claude_code/claude_code_configurator.h"

#include <gtest/gtest.h>

#include "core/ids.h"
#include "engine/secret_masking.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::agents::claude_code {
namespace {

using testing::read_file;
using testing::write_file;

constexpr const char* kOrigin = "https://gw.example";
constexpr const char* kPickerWarning =
    "The imported model picker requires Claude Code 2.1.242 or later; existing managed model policies still apply";

class ClaudeCodeConfiguratorTest : public ::testing::Test {
 protected:
  ClaudeCodeConfiguratorTest() {
    for (const char* name : {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL"}) env_.unset(name);
  }

  std::filesystem::path settings() const { return home_ / "settings.json"; }

  Status run(const std::vector<std::string>& models = {"claude-opus-4", "claude-sonnet-4"},
             const std::string& key = "sk-test") {
    record_ = {};
    const Json payload = Json::object();
    const ConnectionRequest request{
        home_.path(), payload, models.front(), models, key, kOrigin, system_agent_environment()};
    return configure_claude_code(request, record_);
  }

  // The new bytes of settings.json, which must be the one change.
  std::string written() const {
    EXPECT_EQ(record_.changes.size(), 1u);
    if (record_.changes.size() != 1) return {};
    EXPECT_EQ(record_.changes[0].path, settings());
    return std::get<engine::WholeContent>(record_.changes[0].content).bytes;
  }

  testing::ScopedEnv env_;
  testing::TempDir home_;
  PreviewRecord record_;
};

TEST_F(ClaudeCodeConfiguratorTest, AnEmptyHomeGetsTheEnvAndThePicker) {
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(written(),
            "{\n"
            "  \"env\": {\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"sk-test\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://gw.example\",\n"
            "    \"ANTHROPIC_MODEL\": \"claude-opus-4\"\n"
            "  },\n"
            "  \"modelPicker\": {\n"
            "    \"options\": [\n"
            "      {\n"
            "        \"model\": \"claude-opus-4\"\n"
            "      },\n"
            "      {\n"
            "        \"model\": \"claude-sonnet-4\"\n"
            "      }\n"
            "    ],\n"
            "    \"replaceBuiltInOptions\": true\n"
            "  }\n"
            "}");
  EXPECT_EQ(record_.warnings, std::vector<std::string>{kPickerWarning});
  EXPECT_FALSE(record_.changes[0].before_hash.has_value());
  EXPECT_EQ(record_.changes[0].before, "(new file)");
  // The preview shows the key masked; the file holds it in clear.
  EXPECT_EQ(record_.changes[0].after.find("sk-test"), std::string::npos);
  EXPECT_NE(record_.changes[0].after.find(std::string("\"ANTHROPIC_AUTH_TOKEN\": \"") +
                                          std::string(engine::kMaskBullets) + "\""),
            std::string::npos);
  EXPECT_TRUE(record_.related_files.empty());
}

TEST_F(ClaudeCodeConfiguratorTest, UserKeysStayAndAConflictingKeyGoesWithItsWarning) {
  write_file(settings(),
             "{\"theme\": \"dark\", \"env\": {\"MY_VAR\": \"1\", \"ANTHROPIC_API_KEY\": \"sk-old\", "
             "\"ANTHROPIC_MODEL\": \"old\"},\n"
             " \"permissions\": {\"allow\": [\"Bash(ls)\"], \"deny\": []}, \"modelPicker\": {\"options\": [\"x\"], "
             "\"mine\": 1},\n"
             " \"cleanupPeriodDays\": 30, \"ratio\": 0.5, \"flags\": {}, \"note\": \"caf\xC3\xA9 \\\"q\\\" \\u0001\"}");
  ASSERT_TRUE(run({"m1"}).ok());
  EXPECT_EQ(written(),
            "{\n"
            "  \"cleanupPeriodDays\": 30,\n"
            "  \"env\": {\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"sk-test\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://gw.example\",\n"
            "    \"ANTHROPIC_MODEL\": \"m1\",\n"
            "    \"MY_VAR\": \"1\"\n"
            "  },\n"
            "  \"flags\": {},\n"
            "  \"modelPicker\": {\n"
            "    \"options\": [\n"
            "      {\n"
            "        \"model\": \"m1\"\n"
            "      }\n"
            "    ],\n"
            "    \"replaceBuiltInOptions\": true\n"
            "  },\n"
            "  \"note\": \"caf\xC3\xA9 \\\"q\\\" \\u0001\",\n"
            "  \"permissions\": {\n"
            "    \"allow\": [\n"
            "      \"Bash(ls)\"\n"
            "    ],\n"
            "    \"deny\": []\n"
            "  },\n"
            "  \"ratio\": 0.5,\n"
            "  \"theme\": \"dark\"\n"
            "}");
  EXPECT_EQ(record_.warnings,
            (std::vector<std::string>{
                "Conflicting ANTHROPIC_API_KEY is removed from this settings file; original is in the backup",
                kPickerWarning}));
  EXPECT_EQ(record_.changes[0].before_hash, sha256_hex(read_file(settings())));
}

TEST_F(ClaudeCodeConfiguratorTest, TheLaunchingEnvironmentIsWarnedAboutInOrder) {
  env_.set("ANTHROPIC_BASE_URL", "https://elsewhere.example");
  env_.set("ANTHROPIC_API_KEY", "");  // set but empty still overrides
  write_file(settings(), R"({"env": {"ANTHROPIC_API_KEY": "sk-old"}})");
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(record_.warnings,
            (std::vector<std::string>{
                "Conflicting ANTHROPIC_API_KEY is removed from this settings file; original is in the backup",
                "Process environment ANTHROPIC_API_KEY may override this configuration; inspect the launching shell",
                "Process environment ANTHROPIC_BASE_URL may override this configuration; inspect the launching shell",
                kPickerWarning}));
  env_.set("ANTHROPIC_AUTH_TOKEN", "x");
  write_file(settings(), "{}");
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(record_.warnings,
            (std::vector<std::string>{
                "Process environment ANTHROPIC_API_KEY may override this configuration; inspect the launching shell",
                "Process environment ANTHROPIC_AUTH_TOKEN may override this configuration; inspect the launching shell",
                "Process environment ANTHROPIC_BASE_URL may override this configuration; inspect the launching shell",
                kPickerWarning}));
}

TEST_F(ClaudeCodeConfiguratorTest, ASecondPreviewAfterTheChangeFindsNothingToChange) {
  write_file(settings(), R"({"env": {"ANTHROPIC_API_KEY": "sk-old", "KEEP": "y"}, "model": "opus"})");
  ASSERT_TRUE(run().ok());
  const std::string once = written();
  write_file(settings(), once);
  ASSERT_TRUE(run().ok());
  EXPECT_TRUE(record_.changes.empty());
  EXPECT_EQ(record_.warnings, std::vector<std::string>{kPickerWarning});
  EXPECT_EQ(read_file(settings()), once);
}

TEST_F(ClaudeCodeConfiguratorTest, FilesItCannotTakeAreRefusedWithoutQuotingThem) {
  const std::string deep = "{\"apiKey\": \"sk-secret\", \"a\": " + std::string(128, '[') + std::string(128, ']') + "}";
  const std::string deepest_allowed = "{\"a\": " + std::string(127, '[') + std::string(127, ']') + "}";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"[1, 2]", "invalid_config: Claude settings must be an object"},
      {"\"sk-secret\"", "invalid_config: Claude settings must be an object"},
      {R"({"env": "ANTHROPIC_MODEL=x"})", "invalid_config: Claude env must be an object"},
      {R"({"env": null})", "invalid_config: Claude env must be an object"},
      {R"({"env": ["sk-secret"]})", "invalid_config: Claude env must be an object"},
      {"{\"apiKey\": \"sk-secret\",\n  \"env\": {sk-secret}}", "invalid_config: invalid JSON at line 2 column 11"},
      {"", "invalid_config: invalid JSON at line 1 column 1"},
      {deep, "invalid_config: JSON nested too deeply"},
  };
  for (const auto& c : cases) {
    write_file(settings(), c.text);
    const Status status = run();
    ASSERT_FALSE(status.ok()) << c.text;
    EXPECT_EQ(status.error(), c.error) << c.text;
    EXPECT_EQ(status.error().find("sk-secret"), std::string::npos);
    EXPECT_EQ(read_file(settings()), c.text);  // a preview writes nothing
  }
  write_file(settings(), deepest_allowed);
  ASSERT_TRUE(run().ok());
}

TEST_F(ClaudeCodeConfiguratorTest, ALinkedSettingsFileIsNotFollowed) {
  testing::TempDir elsewhere;
  write_file(elsewhere / "settings.json", "{}");
  std::filesystem::create_symlink(elsewhere / "settings.json", settings());
  const Status status = run();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "unsafe_path: A configuration target must be a regular file");
}

TEST(ModelIdValues, OneObjectRowPerModelInTheSelectionOrder) {
  EXPECT_EQ(model_id_values({"b", "a", "c"}).dump(), R"([{"model":"b"},{"model":"a"},{"model":"c"}])");
  EXPECT_EQ(model_id_values({}), Json::array());
}

}  // namespace
}  // namespace tavro::agents::claude_code
