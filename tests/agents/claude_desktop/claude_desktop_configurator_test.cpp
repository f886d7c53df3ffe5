#include "agents/claude_desktop/claude_desktop_configurator.h"

#include <gtest/gtest.h>

#include "agents/claude_desktop/claude_desktop_config_library.h"
#include "agents/claude_desktop/claude_desktop_model_labels.h"
#include "agents/connection_preview.h"
#include "core/clock.h"
#include "engine/change_engine.h"
#include "support/local_request_of.h"
#include "support/temp_dir.h"

namespace tavro::agents::claude_desktop {
namespace {

using testing::TempDir;
using testing::write_file;

constexpr const char* kOrigin = "https://gateway.test";

class ClaudeDesktopPreview : public ::testing::Test {
 protected:
  ClaudeDesktopPreview() { std::filesystem::create_directories(home_); }

  Json payload(Json models = Json{"claude-sonnet-4"}) const {
    return Json{{"agentId", "claude-desktop"},
                {"home", home_.string()},
                {"model", "claude-sonnet-4"},
                {"apiKey", "sk-test"},
                {"models", std::move(models)}};
  }

  Result<Json> preview(const Json& payload) {
    return preview_generic_connection({engine_, {}, program_configurators(), kOrigin, system_agent_environment()},
                                      testing::request_of(payload));
  }

  // The changes of the registered plan.
  std::vector<engine::FileChange> planned(const Json& answer) {
    auto table = engine_.plan_lock.lock();
    EXPECT_TRUE(table.ok());
    const engine::ConnectionPlan* plan = (*table)->find(answer.at("planId").get<std::string>());
    EXPECT_NE(plan, nullptr);
    return plan ? plan->files : std::vector<engine::FileChange>();
  }

  static std::string bytes(const engine::FileChange& change) {
    return std::get<engine::WholeContent>(change.content).bytes;
  }

  std::filesystem::path config() const { return home_ / "claude_desktop_config.json"; }
  std::filesystem::path index() const { return home_ / "configLibrary" / "_meta.json"; }

  TempDir tmp_;
  std::filesystem::path home_ = tmp_ / "Claude-3p";
  ManualClock clock_;
  engine::ChangeEngine engine_{clock_};
};

TEST_F(ClaudeDesktopPreview, WritesTheModeTheProfileAndTheIndexExactly) {
  write_file(config(), R"({"theme": "dark", "deploymentMode": "1p", "mcpServers": {"files": {"command": "npx"}}})");
  write_file(index(), R"({"appliedId": "user-1", "zeta": 1, "entries": [
      {"id": "old-1", "name": "Tavro"}, {"id": "user-1", "name": "Mine", "extra": true}, {"name": "Tavro"},
      {"id": "user-2", "name": "tavro"}]})");
  Json request = payload(Json{"claude-opus-4", "claude-sonnet-4", "claude-opus-4"});
  request["modelLabels"] = Json{{"claude-sonnet-4", "  Sonnet 4  "}, {"claude-opus-4", std::string(201, 'x')}};

  auto answer = preview(request);
  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto changes = planned(*answer);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(answer->at("stats").at("changedFiles"), 3);
  EXPECT_EQ(answer->at("warnings"), Json::array());

  EXPECT_EQ(changes[0].path, config());
  EXPECT_EQ(bytes(changes[0]), R"({
  "deploymentMode": "3p",
  "mcpServers": {
    "files": {
      "command": "npx"
    }
  },
  "theme": "dark"
})");

  const std::string id = changes[1].path.stem().string();
  EXPECT_TRUE(is_claude_profile_id(id)) << id;
  EXPECT_EQ(changes[1].path, home_ / "configLibrary" / (id + ".json"));
  EXPECT_FALSE(changes[1].before_hash.has_value());
  EXPECT_EQ(bytes(changes[1]), R"({
  "inferenceCredentialKind": "static",
  "inferenceGatewayApiKey": "sk-test",
  "inferenceGatewayAuthScheme": "bearer",
  "inferenceGatewayBaseUrl": "https://gateway.test",
  "inferenceModels": [
    {
      "labelOverride": "Sonnet 4",
      "name": "claude-sonnet-4"
    },
    {
      "labelOverride": "claude-opus-4",
      "name": "claude-opus-4"
    }
  ],
  "inferenceProvider": "gateway",
  "modelDiscoveryEnabled": false
})");

  EXPECT_EQ(changes[2].path, index());
  EXPECT_EQ(bytes(changes[2]), R"({
  "appliedId": ")" + id + R"(",
  "entries": [
    {
      "extra": true,
      "id": "user-1",
      "name": "Mine"
    },
    {
      "id": "user-2",
      "name": "tavro"
    },
    {
      "id": ")" + id + R"(",
      "name": "Tavro"
    }
  ],
  "zeta": 1
})");

  // The preview shows the key masked; the page never sees it.
  const Json& shown = answer->at("changes");
  EXPECT_EQ(shown[1].at("kind"), "create");
  EXPECT_EQ(shown[0].at("kind"), "update");
  EXPECT_EQ(shown.dump().find("sk-test"), std::string::npos);
  EXPECT_NE(shown[1].at("after").get<std::string>().find("\"inferenceGatewayApiKey\": \"\xE2\x80\xA2"),
            std::string::npos);
}

TEST_F(ClaudeDesktopPreview, WithoutFilesTheIndexHoldsOnlyTheProgramEntry) {
  auto answer = preview(payload());
  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto changes = planned(*answer);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(bytes(changes[0]), "{\n  \"deploymentMode\": \"3p\"\n}");
  const std::string id = changes[1].path.stem().string();
  EXPECT_EQ(bytes(changes[2]), "{\n  \"appliedId\": \"" + id + "\",\n  \"entries\": [\n    {\n      \"id\": \"" + id +
                                   "\",\n      \"name\": \"Tavro\"\n    }\n  ]\n}");
  for (const auto& change : changes) EXPECT_FALSE(change.before_hash.has_value()) << change.path;
}

TEST_F(ClaudeDesktopPreview, ASettingsFileAlreadyInThirdPartyModeIsNotRewritten) {
  write_file(config(), "{\n  \"deploymentMode\": \"3p\"\n}");
  auto answer = preview(payload());
  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto changes = planned(*answer);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].path, index());
}

TEST_F(ClaudeDesktopPreview, RefusedModelsAndBrokenFilesAnswerTheirErrors) {
  struct Case {
    std::string name;
    std::function<void(Json&)> setup;
    std::string error;
  };
  const std::string incompatible =
      "claude_desktop_incompatible_model: Claude Desktop requires an Anthropic gateway model. Unsupported model: ";
  const Case cases[] = {
      {"the second model is refused",
       [](Json& p) {
         p["models"] = Json{"claude-sonnet-4", "gpt-4o", "kimi-k2"};
       },
       incompatible + "gpt-4o"},
      {"the default model is refused",
       [](Json& p) {
         p["model"] = "openai/claude-x";
         p["models"] = Json{"openai/claude-x"};
       },
       incompatible + "openai/claude-x"},
      {"settings not JSON", [this](Json&) { write_file(config(), "{\"key\": \"sk-secret\""); },
       "invalid_config: invalid JSON at line 1 column 20"},
      {"settings too deep", [this](Json&) { write_file(config(), std::string(129, '[') + std::string(129, ']')); },
       "invalid_config: JSON nested too deeply"},
      {"settings an array", [this](Json&) { write_file(config(), "[]"); },
       "invalid_config: Claude Desktop settings must be an object"},
      {"index not JSON", [this](Json&) { write_file(index(), "{,}"); },
       "invalid_config: invalid JSON at line 1 column 2"},
      {"index an array", [this](Json&) { write_file(index(), "[1]"); },
       "invalid_config: Claude metadata must be an object"},
      {"entries an object", [this](Json&) { write_file(index(), R"({"entries": {"id": "x"}})"); },
       "invalid_config: Claude profile entries must be an array"},
      {"settings a directory", [this](Json&) { std::filesystem::create_directories(config()); },
       "unsafe_path: A configuration target must be a regular file"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    Json p = payload();
    c.setup(p);
    auto answer = preview(p);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
  }
  auto table = engine_.plan_lock.lock();
  ASSERT_TRUE(table.ok());
  EXPECT_EQ((*table)->size(), 0u);
}

TEST_F(ClaudeDesktopPreview, ARefusedModelReadsNoFile) {
  // A settings file that cannot be read would fail the preview if it were read.
  std::filesystem::create_directories(config());
  Json p = payload(Json{"claude-sonnet-4", "deepseek-chat"});
  EXPECT_EQ(preview(p).error(),
            "claude_desktop_incompatible_model: Claude Desktop requires an Anthropic gateway model. Unsupported model: "
            "deepseek-chat");
}

TEST(ClaudeLibraryIndex, UpsertKeepsTheUsersEntriesAndListsTheProgramOnce) {
  Json index = {{"entries", Json::array({Json{{"id", "a"}, {"name", "Tavro"}}, Json{{"id", "u"}, {"name", "Mine"}},
                                         Json{{"id", "b"}, {"name", "Tavro"}}, Json("loose"), Json{{"name", 3}}})}};
  ASSERT_TRUE(upsert_claude_library_entry(index, "new").ok());
  EXPECT_EQ(index, (Json{{"appliedId", "new"},
                         {"entries", Json::array({Json{{"id", "u"}, {"name", "Mine"}}, Json("loose"), Json{{"name", 3}},
                                                  Json{{"id", "new"}, {"name", "Tavro"}}})}}));
  Json empty = Json::object();
  ASSERT_TRUE(upsert_claude_library_entry(empty, "p").ok());
  EXPECT_EQ(empty, (Json{{"appliedId", "p"}, {"entries", Json::array({Json{{"id", "p"}, {"name", "Tavro"}}})}}));
  Json null_entries = {{"entries", nullptr}};
  EXPECT_EQ(upsert_claude_library_entry(null_entries, "p").error(),
            "invalid_config: Claude profile entries must be an array");
  Json text = "index";
  EXPECT_EQ(upsert_claude_library_entry(text, "p").error(), "invalid_config: Claude metadata must be an object");
}

TEST(ClaudeModelLabels, DisplayLabelsAndModelEntries) {
  struct Case {
    Json label;
    std::string expected;
  };
  const Case cases[] = {
      {Json("Opus"), "Opus"},
      {Json("\u3000 Opus 4 \u00A0"), "Opus 4"},
      {Json(std::string(200, 'l')), std::string(200, 'l')},
      {Json(" " + std::string(199, 'l') + " "), "claude-opus-4"},  // 201 bytes before trimming
      {Json("   "), "claude-opus-4"},
      {Json("Op\tus"), "claude-opus-4"},
      {Json("Op\u0085us"), "claude-opus-4"},
      {Json(7), "claude-opus-4"},
      {Json(), "claude-opus-4"},
  };
  for (const auto& c : cases) EXPECT_EQ(model_display_label("claude-opus-4", c.label), c.expected) << c.label.dump();

  EXPECT_EQ(model_entry_name(Json("claude-x")), "claude-x");
  EXPECT_EQ(model_entry_name(Json{{"name", "claude-y"}}), "claude-y");
  EXPECT_EQ(model_entry_name(Json{{"name", 1}}), std::nullopt);
  EXPECT_EQ(model_entry_name(Json(3)), std::nullopt);
  EXPECT_EQ(read_label_override(Json{{"labelOverride", " Y "}, {"name", "claude-y"}}, "claude-y"), "Y");
  EXPECT_EQ(read_label_override(Json{{"name", "claude-y"}}, "claude-y"), "claude-y");
  EXPECT_EQ(read_label_override(Json("claude-x"), "claude-x"), "claude-x");

  const Json labels = model_label_values({"a", "b"}, Json{{"modelLabels", {{"a", "A"}, {"B", "wrong case"}}}});
  EXPECT_EQ(labels,
            (Json::array({Json{{"labelOverride", "A"}, {"name", "a"}}, Json{{"labelOverride", "b"}, {"name", "b"}}})));
  EXPECT_EQ(model_label_values({"a"}, Json{{"modelLabels", "A"}}),
            (Json::array({Json{{"labelOverride", "a"}, {"name", "a"}}})));
}

class ClaudeLibraryReader : public ::testing::Test {
 protected:
  void write_index(const std::string& applied_id) {
    write_file(home_ / "configLibrary" / "_meta.json", Json{{"appliedId", applied_id}}.dump());
  }

  TempDir tmp_;
  std::filesystem::path home_ = tmp_.path();
  const std::string id_ = "0f6c3a52-9d1e-4b7a-8c2d-5e4f3a2b1c0d";
};

TEST_F(ClaudeLibraryReader, AnswersTheAppliedProfile) {
  write_index(id_);
  write_file(home_ / "configLibrary" / (id_ + ".json"), R"({"inferenceProvider": "gateway"})");
  auto profile = read_claude_config_library(home_);
  ASSERT_TRUE(profile.ok()) << profile.error();
  EXPECT_EQ(*profile, std::optional<Json>(Json{{"inferenceProvider", "gateway"}}));
}

TEST_F(ClaudeLibraryReader, NothingWithoutAUsableSelection) {
  struct Case {
    std::string name;
    std::function<void()> setup;
  };
  std::string upper = id_;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  const Case cases[] = {
      {"no library", [] {}},
      {"no index", [this] { std::filesystem::create_directories(home_ / "configLibrary"); }},
      {"index not JSON", [this] { write_file(home_ / "configLibrary" / "_meta.json", "{"); }},
      {"index an array", [this] { write_file(home_ / "configLibrary" / "_meta.json", "[]"); }},
      {"upper-case id",
       [this, upper] {
         write_index(upper);
         write_file(home_ / "configLibrary" / (upper + ".json"), "{}");
       }},
      {"id of 35 characters", [this] { write_index(id_.substr(1)); }},
      {"path-like id", [this] { write_index("../../../../../../../etc/passwd-aaaaa"); }},
      {"profile missing", [this] { write_index(id_); }},
      {"profile not JSON",
       [this] {
         write_index(id_);
         write_file(home_ / "configLibrary" / (id_ + ".json"), "nope");
       }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(home_ / "configLibrary");
    c.setup();
    auto profile = read_claude_config_library(home_);
    ASSERT_TRUE(profile.ok()) << c.name << ": " << profile.error();
    EXPECT_FALSE(profile->has_value()) << c.name;
  }
}

TEST_F(ClaudeLibraryReader, ALinkedLibraryOrProfileIsRefused) {
  std::filesystem::create_directories(tmp_ / "elsewhere");
  std::filesystem::create_directory_symlink(tmp_ / "elsewhere", home_ / "configLibrary");
  EXPECT_EQ(read_claude_config_library(home_).error(), "unsafe_path: Symbolic-link directories are not supported");
  std::filesystem::remove(home_ / "configLibrary");
  write_index(id_);
  write_file(tmp_ / "elsewhere" / "profile.json", "{}");
  std::filesystem::create_symlink(tmp_ / "elsewhere" / "profile.json", home_ / "configLibrary" / (id_ + ".json"));
  EXPECT_FALSE(read_claude_config_library(home_).ok());
}

}  // namespace
}  // namespace tavro::agents::claude_desktop
