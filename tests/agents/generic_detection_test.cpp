// Detection of the five generic agents over real files in temporary homes, with
// the agents' programs installed as fakes.
#include "agents/generic_detection.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/config_read.h"
#include "support/fake_agents.h"
#include "support/local_request_of.h"
#include "support/temp_dir.h"

namespace tavro::agents {
namespace {

using testing::write_file;

// Feeds configuration files in a temporary home to detect_generic_agent and compares the JSON it
// answers. The route tests write their files below home_, call detected() and look at the
// connection and model keys; the fake programs decide the installation and version keys, and a
// route can be connected with nothing installed. This origin is passed in as the gateway, and the
// configured address has to match the form that the agent uses, down to a trailing slash. Cases in
// one test share the home, so each has to overwrite or remove what the one before it left.
constexpr const char* kOrigin = "https://gateway.test";
// The Codex and Kimi routes are compared with this form, the two Claude routes with the bare
// origin. Swapping them makes a route count as not connected.
const std::string kBaseV1 = std::string(kOrigin) + "/v1";

// As a set, the keys compare without regard to order, and a missing key fails the test just as an
// extra one does.
std::set<std::string> keys_of(const Json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// The Claude and Kimi agents answer exactly these; the Codex agents add two. A new key in the
// answer has to be added here and, if the command-line Claude agent has it, in the whole-object
// comparison below.
const std::set<std::string> kCommonKeys = {"agentId",
                                           "available",
                                           "cliInstalled",
                                           "configExists",
                                           "configPath",
                                           "configuredEffort",
                                           "configuredModel",
                                           "configuredModelLabel",
                                           "connected",
                                           "desktopInstalled",
                                           "home",
                                           "incompatibleModel",
                                           "installPath",
                                           "supported",
                                           "version",
                                           "versionKind",
                                           "versionSource",
                                           "versionStatus",
                                           "versionTarget"};

class GenericDetection : public ::testing::Test {
 protected:
  GenericDetection() { std::filesystem::create_directories(home_); }

  // Returns the result itself, for the tests that expect an error. Tests that expect an answer use
  // detected(), which reports a failure and goes on with an empty object.
  Result<Json> detect(const std::string& agent_id) const { return detect_in(agent_id, home_); }
  Result<Json> detect_in(const std::string& agent_id, const std::filesystem::path& home) const {
    return detect_generic_agent(testing::request_of(Json{{"agentId", agent_id}, {"home", home.string()}}), kOrigin,
                                agents::system_agent_environment());
  }
  Json detected(const std::string& agent_id) const {
    auto answer = detect(agent_id);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : Json::object();
  }
  std::filesystem::path at(const std::string& relative) const { return home_ / relative; }

  testing::FakeAgents installed_;
  testing::TempDir tmp_;
  // Built from tmp_, so it has to stay declared after it. The constructor's body then creates the
  // folder, so a test starts with a home that exists and is empty.
  std::filesystem::path home_ = tmp_ / "home";
};

TEST_F(GenericDetection, AnAgentWithNothingInstalledOrConfigured) {
  // The whole object is compared, so a value that is not known has to be present as null and not
  // left out. The agent is supported although it is not available: the first does not depend on an
  // installation.
  EXPECT_EQ(detected("claude-cli"), (Json{{"agentId", "claude-cli"},
                                          {"available", false},
                                          {"cliInstalled", false},
                                          {"configExists", false},
                                          {"configPath", at("settings.json").string()},
                                          {"configuredEffort", nullptr},
                                          {"configuredModel", nullptr},
                                          {"configuredModelLabel", nullptr},
                                          {"connected", false},
                                          {"desktopInstalled", false},
                                          {"home", home_.string()},
                                          {"incompatibleModel", nullptr},
                                          {"installPath", nullptr},
                                          {"supported", true},
                                          {"version", nullptr},
                                          {"versionKind", nullptr},
                                          {"versionSource", nullptr},
                                          {"versionStatus", "not_installed"},
                                          {"versionTarget", "cli"}}));
}

TEST_F(GenericDetection, EachAgentAnswersExactlyItsKeys) {
  std::set<std::string> codex_keys = kCommonKeys;
  codex_keys.insert({"preserveCodexLogin", "codexLoginAvailable"});
  const std::vector<std::tuple<std::string, std::string, std::set<std::string>>> cases = {
      {"codex-cli", "config.toml", codex_keys},     {"codex-desktop", "config.toml", codex_keys},
      {"claude-cli", "settings.json", kCommonKeys}, {"claude-desktop", "claude_desktop_config.json", kCommonKeys},
      {"kimi-code", "config.toml", kCommonKeys},
  };
  for (const auto& [agent, file, keys] : cases) {
    const Json answer = detected(agent);
    EXPECT_EQ(keys_of(answer), keys) << agent;
    EXPECT_EQ(answer["agentId"], agent);
    EXPECT_EQ(answer["configPath"], at(file).string()) << agent;
    EXPECT_EQ(answer["versionTarget"], agent.ends_with("-desktop") ? "desktop" : "cli") << agent;
  }
}

TEST_F(GenericDetection, OnlyTheFiveIdsAreServedAsSent) {
  // Ids are matched exactly, without trimming or folding case, so " codex-cli" is as unknown as
  // "x". Ids of agents that have their own handling are refused here as well.
  for (const char* id : {"codex", " codex-cli", "codex-cli ", "Codex-CLI", "workbuddy", "deepseek-harness", "x"}) {
    EXPECT_EQ(detect(id).error(),
              "unsupported_agent: Claude Desktop and Kimi require separately verified version-specific adapters")
        << id;
  }
  // A blank id or one that is no string is treated like a missing one, which gives a different
  // error from an unknown id.
  for (const Json& payload : {Json::object(), Json{{"agentId", "  "}}, Json{{"agentId", 7}}}) {
    EXPECT_EQ(detect_generic_agent(testing::request_of(payload), kOrigin, agents::system_agent_environment()).error(),
              "invalid_input: agentId is required");
  }
  EXPECT_TRUE(is_generic_agent("kimi-code"));
  EXPECT_FALSE(is_generic_agent("kimi-code "));
}

TEST_F(GenericDetection, TheHomeMustBeUsable) {
  EXPECT_EQ(detect_generic_agent(testing::request_of(Json{{"agentId", "codex-cli"}}), kOrigin,
                                 agents::system_agent_environment())
                .error(),
            "invalid_input: home is required");
  EXPECT_EQ(detect_in("codex-cli", "relative/home").error(), "unsafe_path: An absolute data directory is required");
  // The link points to a usable home. The refusal therefore concerns the link itself, which is not
  // followed.
  std::filesystem::create_directory_symlink(home_, tmp_ / "linked");
  EXPECT_EQ(detect_in("kimi-code", tmp_ / "linked").error(),
            "unsafe_path: Symbolic-link directories are not supported");
}

// Refused reads fail the whole detection with the read's own error.
TEST_F(GenericDetection, RefusedConfigurationReadsAreErrors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"codex-cli", "config.toml"},    {"codex-desktop", "auth.json"},
      {"claude-cli", "settings.json"}, {"claude-desktop", "claude_desktop_config.json"},
      {"kimi-code", "config.toml"},
  };
  for (const auto& [agent, file] : cases) {
    // A folder in the place of the file makes the read fail. The expected error is taken from
    // read_config_file, so this test fixes that the error is passed on and not how it is worded.
    std::filesystem::create_directory(at(file));
    const auto refused = read_config_file(at(file));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(detect(agent).error(), refused.error()) << agent;
    // The folder has to go first, because the link below is created at the same path.
    std::filesystem::remove(at(file));

    // The target is valid JSON in an ordinary file, so only the link can be the reason for the
    // refusal.
    write_file(tmp_ / "elsewhere", "{}");
    std::filesystem::create_symlink(tmp_ / "elsewhere", at(file));
    EXPECT_EQ(detect(agent).error(), read_config_file(at(file)).error()) << agent;
    std::filesystem::remove(at(file));
  }
}

// ---- Claude Code ----

TEST_F(GenericDetection, ClaudeCodeRoute) {
  const std::string url = kOrigin;
  // The model is expected separately from the connection, because it is reported even when the
  // route leads elsewhere.
  struct Case {
    std::string settings;
    bool connected;
    Json model;
  };
  // The address is compared as text, so a trailing slash, an added /v1 or an upper-case scheme
  // each break the connection. A blank token is passed over and the API key is used instead,
  // unless that is blank too; the escaped tab counts as blank. A model of two spaces is reported
  // as written, while a number becomes null. Settings that are an array or cut-off JSON are no
  // error, only not connected.
  const std::vector<Case> cases = {
      {R"({"env": {"ANTHROPIC_BASE_URL": ")" + url + R"(", "ANTHROPIC_AUTH_TOKEN": "sk", "ANTHROPIC_MODEL": "m1"}})",
       true, "m1"},
      {R"({"env": {"ANTHROPIC_BASE_URL": ")" + url + R"(/", "ANTHROPIC_AUTH_TOKEN": "sk", "ANTHROPIC_MODEL": "m1"}})",
       false, "m1"},
      // The picker's rows as this program writes them, and as older versions wrote them.
      {R"({"env": {"ANTHROPIC_BASE_URL": ")" + url +
           R"(", "ANTHROPIC_AUTH_TOKEN": "sk", "ANTHROPIC_MODEL": "m1"},)"
           R"( "modelPicker": {"options": [{"model": "m1"}, {"model": "m2"}], "replaceBuiltInOptions": true}})",
       true, "m1"},
      {R"({"env": {"ANTHROPIC_BASE_URL": ")" + url +
           R"(", "ANTHROPIC_AUTH_TOKEN": "sk", "ANTHROPIC_MODEL": "m1"},)"
           R"( "modelPicker": {"options": ["m1", "m2"], "replaceBuiltInOptions": true}})",
       true, "m1"},
      {R"({"env": {"ANTHROPIC_BASE_URL": ")" + url + R"(/v1", "ANTHROPIC_AUTH_TOKEN": "sk"}})", false, nullptr},
      {R"({"env": {"ANTHROPIC_BASE_URL": "HTTPS://gateway.test", "ANTHROPIC_AUTH_TOKEN": "sk"}})", false, nullptr},
      {R"({"env": {"ANTHROPIC_BASE_URL": ")" + url + R"(", "ANTHROPIC_AUTH_TOKEN": " ", "ANTHROPIC_API_KEY": "sk"}})",
       true, nullptr},
      {R"({"env": {"ANTHROPIC_BASE_URL": ")" + url + R"(", "ANTHROPIC_AUTH_TOKEN": " ", "ANTHROPIC_API_KEY": "\t"}})",
       false, nullptr},
      {R"({"env": {"ANTHROPIC_BASE_URL": ")" + url + R"(", "ANTHROPIC_AUTH_TOKEN": 5}})", false, nullptr},
      {R"({"env": {"ANTHROPIC_AUTH_TOKEN": "sk", "ANTHROPIC_MODEL": "  "}})", false, "  "},
      {R"({"env": {"ANTHROPIC_MODEL": 3}})", false, nullptr},
      {R"({"env": ["ANTHROPIC_BASE_URL"]})", false, nullptr},
      {R"({"ANTHROPIC_BASE_URL": ")" + url + R"(", "ANTHROPIC_AUTH_TOKEN": "sk"})", false, nullptr},
      {R"([1, 2])", false, nullptr},
      {R"({"env": )", false, nullptr},
  };
  for (const auto& c : cases) {
    // Each case replaces the whole file, so nothing of the case before it remains.
    write_file(at("settings.json"), c.settings);
    const Json answer = detected("claude-cli");
    EXPECT_EQ(answer["connected"], c.connected) << c.settings;
    EXPECT_EQ(answer["configuredModel"], c.model) << c.settings;
    EXPECT_EQ(answer["configExists"], true);
    EXPECT_EQ(answer["configuredEffort"], nullptr);
    EXPECT_EQ(answer["incompatibleModel"], nullptr);
  }
}

// ---- Claude Desktop ----

class ClaudeDesktopDetection : public GenericDetection {
 protected:
  // The same id stands in _meta.json as appliedId and in the profile's file name. That is how
  // detection gets from one to the other, so both have to use this constant.
  static constexpr const char* kProfileId = "0b7c7f5e-2a51-4c55-9d3e-0e6f1c1d2a3b";

  // The base class has already created home_ when this runs. The mode and the metadata are in
  // place afterwards but the profile is not, so a test has to call write_profile before the agent
  // can be connected.
  ClaudeDesktopDetection() {
    write_file(at("claude_desktop_config.json"), R"({"deploymentMode": "3p", "theme": "dark"})");
    write_file(at("configLibrary/_meta.json"), std::string(R"({"appliedId": ")") + kProfileId +
                                                   R"(", "entries": [{"id": ")" + kProfileId +
                                                   R"(", "name": "Tavro"}]})");
  }

  // The smallest profile that counts as connected. It names no models, which is allowed as long as
  // the inferenceModels key is absent.
  static Json route() {
    return Json{
        {"inferenceProvider", "gateway"}, {"inferenceGatewayBaseUrl", kOrigin}, {"inferenceGatewayApiKey", "sk-live"}};
  }
  // The profile is taken by value, so a case never changes another's. update() replaces top-level
  // keys and adds new ones; a null value is stored as null and does not remove the key.
  static Json with(Json profile, const Json& changes) {
    profile.update(changes);
    return profile;
  }
  void write_profile(const Json& profile) const {
    write_file(at(std::string("configLibrary/") + kProfileId + ".json"), profile.dump());
  }
};

TEST_F(ClaudeDesktopDetection, ProfileRules) {
  struct Case {
    Json profile;
    bool connected;
    Json model, label, incompatible;
  };
  // Both forms of a model entry: an object with a name and a label, and a plain string. The label
  // is padded to show that it is trimmed, from " Opus 4 " to "Opus 4".
  const Json anthropic =
      Json::array({Json{{"name", "claude-opus-4"}, {"labelOverride", " Opus 4 "}}, "claude-haiku-4"});
  // Two names that fit are followed by two that do not. The first fitting one is the configured
  // model, and the first of the others, openai/gpt-4o, is the incompatible one; gemini-pro is not
  // mentioned.
  const Json mixed = Json::array({"claude-sonnet-4", "claude-haiku-4", "openai/gpt-4o", "gemini-pro"});
  // Discovery disconnects only when it is the boolean false; the text "no" does not count. A
  // models key that is present but empty, null or no list disconnects, even with discovery on. An
  // incompatible name is reported only for the gateway provider, so the bedrock case has none. If
  // the first entry is a number no model is reported, while a later entry without a name is passed
  // over and the search goes on to gpt-5. A blank label falls back to the name.
  const std::vector<Case> cases = {
      {route(), true, nullptr, nullptr, nullptr},
      {with(route(), {{"modelDiscoveryEnabled", false}}), false, nullptr, nullptr, nullptr},
      {with(route(), {{"modelDiscoveryEnabled", "no"}}), true, nullptr, nullptr, nullptr},
      {with(route(), {{"modelDiscoveryEnabled", true}}), true, nullptr, nullptr, nullptr},
      {with(route(), {{"inferenceModels", Json::array()}}), false, nullptr, nullptr, nullptr},
      {with(route(), {{"inferenceModels", "claude-opus-4"}}), false, nullptr, nullptr, nullptr},
      {with(route(), {{"inferenceModels", nullptr}, {"modelDiscoveryEnabled", true}}), false, nullptr, nullptr,
       nullptr},
      {with(route(), {{"inferenceModels", anthropic}}), true, "claude-opus-4", "Opus 4", nullptr},
      {with(route(), {{"inferenceModels", Json::array({Json{{"name", "claude-opus-4"}, {"labelOverride", "  "}}})}}),
       true, "claude-opus-4", "claude-opus-4", nullptr},
      {with(route(), {{"inferenceModels", mixed}}), false, "claude-sonnet-4", "claude-sonnet-4", "openai/gpt-4o"},
      {with(route(), {{"inferenceModels", mixed}, {"inferenceProvider", "bedrock"}}), false, "claude-sonnet-4",
       "claude-sonnet-4", nullptr},
      {with(route(), {{"inferenceModels", Json::array({7, "claude-opus-4"})}}), false, nullptr, nullptr, nullptr},
      {with(route(), {{"inferenceModels", Json::array({"claude-opus-4", Json{{"id", "x"}}, "gpt-5"})}}), false,
       "claude-opus-4", "claude-opus-4", "gpt-5"},
      {with(route(), {{"inferenceGatewayBaseUrl", std::string(kOrigin) + "/"}}), false, nullptr, nullptr, nullptr},
      {with(route(), {{"inferenceGatewayApiKey", " "}}), false, nullptr, nullptr, nullptr},
      {with(route(), {{"inferenceGatewayApiKey", 12}}), false, nullptr, nullptr, nullptr},
      {Json::array(), false, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    write_profile(c.profile);
    const Json answer = detected("claude-desktop");
    EXPECT_EQ(answer["connected"], c.connected) << c.profile.dump();
    EXPECT_EQ(answer["configuredModel"], c.model) << c.profile.dump();
    EXPECT_EQ(answer["configuredModelLabel"], c.label) << c.profile.dump();
    EXPECT_EQ(answer["incompatibleModel"], c.incompatible) << c.profile.dump();
    EXPECT_EQ(answer["configuredEffort"], nullptr);
  }
}

TEST_F(ClaudeDesktopDetection, TheLibraryCountsOnlyInTheThirdPartyMode) {
  write_profile(with(route(), {{"inferenceModels", Json::array({"claude-opus-4"})}}));
  // Establishes that the profile is good, so the failures that follow are due to the mode alone.
  EXPECT_EQ(detected("claude-desktop")["connected"], true);
  // The mode has to be exactly the lower-case string: another case, a missing key, a number, an
  // array and broken JSON all leave the library out of account, without an error.
  for (const char* settings : {R"({"deploymentMode": "3P"})", R"({"theme": "dark"})", R"({"deploymentMode": 3})",
                               R"(["3p"])", R"({"deploymentMode": )"}) {
    write_file(at("claude_desktop_config.json"), settings);
    const Json answer = detected("claude-desktop");
    EXPECT_EQ(answer["connected"], false) << settings;
    EXPECT_EQ(answer["configuredModel"], nullptr) << settings;
    EXPECT_EQ(answer["configExists"], true);
  }
  // Outside the mode the library is not even looked at: a linked library is no error.
  std::filesystem::rename(at("configLibrary"), tmp_ / "library");
  // The library's files are the same as before, only reached through a link now, so nothing but
  // the link can cause the error at the end.
  std::filesystem::create_directory_symlink(tmp_ / "library", at("configLibrary"));
  EXPECT_EQ(detected("claude-desktop")["connected"], false);
  // Back in the third-party mode the library is read again, and the link that was ignored a moment
  // ago fails the whole detection.
  write_file(at("claude_desktop_config.json"), R"({"deploymentMode": "3p"})");
  EXPECT_EQ(detect("claude-desktop").error(), "unsafe_path: Symbolic-link directories are not supported");
}

TEST_F(ClaudeDesktopDetection, AMissingOrUnreadableProfileIsNotConnected) {
  EXPECT_EQ(detected("claude-desktop")["connected"], false);  // no profile file
  // A profile that is cut off is treated like an absent one: not connected, and no error.
  write_file(at(std::string("configLibrary/") + kProfileId + ".json"), "{");
  EXPECT_EQ(detected("claude-desktop")["connected"], false);
  // A good profile is written first, so that the last result depends on the metadata alone, whose
  // appliedId names no profile in the library.
  write_profile(route());
  write_file(at("configLibrary/_meta.json"), R"({"appliedId": "not-a-profile-id"})");
  EXPECT_EQ(detected("claude-desktop")["connected"], false);
}

TEST_F(ClaudeDesktopDetection, AHomeThatIsClaudesOwnFolderMovesToItsSibling) {
  const auto claude = tmp_ / "Claude";
  std::filesystem::create_directory(claude);
  // This has to come before the home is renamed, since at() still builds its paths from the old
  // name.
  write_profile(route());
  std::filesystem::rename(home_, tmp_ / "Claude-3p");
  // The folder sent is empty and the files are in the one beside it. The answer gives the folder
  // that was really read as home, so a caller must go by that and not by what it sent.
  auto answer = detect_in("claude-desktop", claude);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["home"], (tmp_ / "Claude-3p").string());
  EXPECT_EQ((*answer)["connected"], true);
}

// ---- Codex ----

class CodexDetection : public GenericDetection {
 protected:
  // Keys at the top level have to come before the table header, because in TOML everything after a
  // header belongs to that table. For this reason the cases put further top-level keys in front of
  // this text and append tables behind it.
  const std::string keep_login_ =
      "model = \"gpt-5.4\"\nmodel_provider = \"tavro_connect\"\n"
      "model_reasoning_effort = \"high\"\n\n"
      "[model_providers.tavro_connect]\nname = \"Tavro Connect\"\nbase_url = \"" +
      kBaseV1 +
      "\"\nwire_api = \"responses\"\nrequires_openai_auth = true\n"
      "experimental_bearer_token = \"sk-live\"\n";
  // Holds top-level keys only, so it can be extended at either end. This form keeps its key in
  // auth.json and not in the configuration.
  const std::string api_key_ = "model = \"gpt-5.4\"\nopenai_base_url = \"" + kBaseV1 + "\"\n";
  const std::string api_key_auth_ = R"({"auth_mode": "apikey", "OPENAI_API_KEY": "sk-live"})";
  // No auth_mode is given. A token alone is enough for the login to count.
  const std::string login_auth_ = R"({"tokens": {"access_token": "at"}})";

  // auth.json is removed first, so that nullopt really means no file and not the one from the case
  // before. Removing a file that does not exist is no error.
  void write_home(const std::string& config, const std::optional<std::string>& auth) const {
    write_file(at("config.toml"), config);
    std::filesystem::remove(at("auth.json"));
    if (auth) write_file(at("auth.json"), *auth);
  }
};

TEST_F(CodexDetection, KeepLoginAndApiKeyForms) {
  // Selects the profile named work. The key has to stand at the top level, so each case puts it in
  // front of everything else.
  const std::string other_profile = "profile = \"work\"\n";
  // connected says whether the route works at all, preserve whether it does so with the ChatGPT
  // login kept; the cases have the second only together with the first.
  struct Case {
    std::string name;
    std::string config;
    std::optional<std::string> auth;
    bool connected;
    bool preserve;
  };
  // For the blank token the text is cut just before sk-live, and the added piece closes the quote
  // after one space. For the provider chosen by a profile it is cut from model_reasoning on, which
  // drops the top-level model_provider, so only the profile can name it. The profile's values
  // override the top level, and an openai_base_url there breaks the keep-login form, yet the same
  // address given only in a profile does not make the API-key form. A model_provider that is no
  // string counts as absent.
  const std::vector<Case> cases = {
      {"keep-login", keep_login_, login_auth_, true, true},
      {"keep-login without any auth.json", keep_login_, std::nullopt, true, true},
      {"keep-login with openai_base_url still set", "openai_base_url = \"" + kBaseV1 + "\"\n" + keep_login_,
       login_auth_, false, false},
      {"keep-login with a blank token", keep_login_.substr(0, keep_login_.find("sk-live")) + " \"\n", login_auth_,
       false, false},
      {"keep-login chosen by the active profile",
       "profile = \"work\"\n" + keep_login_.substr(keep_login_.find("model_reasoning")) +
           "\n[profiles.work]\nmodel_provider = \"tavro_connect\"\n",
       login_auth_, true, true},
      {"keep-login under a profile that overrides the base URL",
       other_profile + keep_login_ + "\n[profiles.work]\nopenai_base_url = \"https://elsewhere/v1\"\n", login_auth_,
       false, false},
      {"api-key", api_key_, api_key_auth_, true, false},
      {"api-key with model_provider openai", "model_provider = \"openai\"\n" + api_key_, api_key_auth_, true, false},
      {"api-key with a model_provider that is no string", "model_provider = 5\n" + api_key_, api_key_auth_, true,
       false},
      {"api-key with another provider", "model_provider = \"azure\"\n" + api_key_, api_key_auth_, false, false},
      {"api-key with forced ChatGPT login", "forced_login_method = \"chatgpt\"\n" + api_key_, api_key_auth_, false,
       false},
      {"api-key with forced API login", "forced_login_method = \"api\"\n" + api_key_, api_key_auth_, true, false},
      {"api-key with a trailing slash", "openai_base_url = \"" + kBaseV1 + "/\"\n", api_key_auth_, false, false},
      {"api-key without /v1", "openai_base_url = \"" + std::string(kOrigin) + "\"\n", api_key_auth_, false, false},
      {"api-key without auth.json", api_key_, std::nullopt, false, false},
      {"api-key with a ChatGPT login", api_key_, login_auth_, false, false},
      {"api-key with a blank key", api_key_, R"({"auth_mode": "apikey", "OPENAI_API_KEY": " "})", false, false},
      {"api-key with auth.json no JSON", api_key_, "{", false, false},
      {"api-key under a profile that overrides the provider",
       other_profile + api_key_ + "\n[profiles.work]\nmodel_provider = \"azure\"\n", api_key_auth_, false, false},
      {"api-key with the base URL only in the profile",
       other_profile + "\n[profiles.work]\nopenai_base_url = \"" + kBaseV1 + "\"\n", api_key_auth_, false, false},
      {"api-key under a profile with a bearer token",
       other_profile + api_key_ + "\n[profiles.work]\nexperimental_bearer_token = \"sk\"\n", api_key_auth_, false,
       false},
      {"not TOML", "model = \n", api_key_auth_, false, false},
      {"not UTF-8", "model = \"\xff\"\n", api_key_auth_, false, false},
  };
  for (const auto& c : cases) {
    write_home(c.config, c.auth);
    // Both agents read the same two files, so they have to agree on each case.
    for (const char* agent : {"codex-cli", "codex-desktop"}) {
      const Json answer = detected(agent);
      EXPECT_EQ(answer["connected"], c.connected) << c.name << " " << agent;
      EXPECT_EQ(answer["preserveCodexLogin"], c.preserve) << c.name << " " << agent;
    }
  }
}

TEST_F(CodexDetection, TheEffectiveModelAndEffort) {
  write_home(api_key_ + "model_reasoning_effort = \"high\"\n", api_key_auth_);
  Json answer = detected("codex-cli");
  EXPECT_EQ(answer["configuredModel"], "gpt-5.4");
  EXPECT_EQ(answer["configuredEffort"], "high");

  // Both values are set twice, and those of the active profile win: gpt-5.2 over gpt-5.4 and low
  // over high. The route stays connected, because the profile changes neither the provider nor the
  // address.
  write_home("profile = \"fast\"\n" + api_key_ +
                 "model_reasoning_effort = \"high\"\n\n[profiles.fast]\nmodel = "
                 "\"gpt-5.2\"\nmodel_reasoning_effort = \"low\"\n",
             api_key_auth_);
  answer = detected("codex-cli");
  EXPECT_EQ(answer["configuredModel"], "gpt-5.2");
  EXPECT_EQ(answer["configuredEffort"], "low");
  EXPECT_EQ(answer["connected"], true);

  // Valid TOML with values of the wrong type: a number and an array are reported as null and not
  // converted to text.
  write_home("model = 4\nmodel_reasoning_effort = [\"high\"]\n", std::nullopt);
  answer = detected("codex-cli");
  EXPECT_EQ(answer["configuredModel"], nullptr);
  EXPECT_EQ(answer["configuredEffort"], nullptr);

  // A key given twice makes the whole text invalid, so the first model is not used either. The
  // file still counts as existing, because that does not depend on whether it can be parsed.
  write_home("model = \"gpt-5.4\"\nmodel = \"again\"\n", std::nullopt);  // not TOML
  answer = detected("codex-cli");
  EXPECT_EQ(answer["configuredModel"], nullptr);
  EXPECT_EQ(answer["configExists"], true);
  EXPECT_EQ(answer["connected"], false);
}

TEST_F(CodexDetection, TheChatGptLoginIsReportedWhateverTheRoute) {
  // A login needs an access token that is not blank and an auth_mode that is chatgpt or absent.
  // With apikey the tokens are left out of account, and a file that is no JSON means no login
  // instead of an error.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {login_auth_, true},
      {R"({"auth_mode": "chatgpt", "tokens": {"access_token": "at"}})", true},
      {R"({"auth_mode": "apikey", "tokens": {"access_token": "at"}})", false},
      {R"({"tokens": {"access_token": "  "}})", false},
      {R"({"tokens": "at"})", false},
      {"not json", false},
      {std::nullopt, false},
  };
  for (const auto& [auth, available] : cases) {
    write_home("", auth);
    // With the configuration gone, auth.json is all there is to go by, which shows that the login
    // is reported without any route.
    std::filesystem::remove(at("config.toml"));
    const Json answer = detected("codex-desktop");
    EXPECT_EQ(answer["codexLoginAvailable"], available) << auth.value_or("(none)");
    EXPECT_EQ(answer["configExists"], false);
  }
}

// ---- Kimi Code ----

TEST_F(GenericDetection, KimiCodeRoute) {
  // Ends with an empty line so that a model table can follow directly. default_model is a
  // top-level key, so the cases put it in front of this table and never behind it.
  const std::string provider =
      "[providers.tavro]\ntype = \"openai_responses\"\nbase_url = \"" + kBaseV1 + "\"\napi_key = \"sk-live\"\n\n";
  // The table's name and the model it stands for differ. Detection answers with the name,
  // tavro_kimi_k2, since that is what default_model holds.
  const std::string model = "[models.tavro_kimi_k2]\nprovider = \"tavro\"\nmodel = \"kimi-k2\"\n";
  struct Case {
    std::string name;
    std::string config;
    bool connected;
    Json model;
  };
  // Connected needs an unbroken chain: default_model names a table below models, that table names
  // the tavro provider, and the provider has the exact address and a key that is not blank. The
  // inline case leaves out type and model, so neither is required. A default without a table is
  // still reported as the configured model. If the text is no TOML, the readable default_model
  // line before the error is not used.
  const std::vector<Case> cases = {
      {"tables", "default_model = \"tavro_kimi_k2\"\n\n" + provider + model, true, "tavro_kimi_k2"},
      {"inline tables",
       "default_model = \"tavro_kimi_k2\"\nproviders = { tavro = { base_url = \"" + kBaseV1 +
           "\", api_key = \"sk\" } }\nmodels.tavro_kimi_k2 = { provider = \"tavro\" }\n",
       true, "tavro_kimi_k2"},
      {"the default model is another provider's",
       "default_model = \"mine\"\n\n" + provider + model + "\n[models.mine]\nprovider = \"openai\"\n", false, "mine"},
      {"the default model has no table", "default_model = \"gone\"\n\n" + provider + model, false, "gone"},
      {"no default model", provider + model, false, nullptr},
      {"a default model that is no string", "default_model = 3\n\n" + provider + model, false, nullptr},
      {"a trailing slash",
       "default_model = \"tavro_kimi_k2\"\n[providers.tavro]\nbase_url = \"" + kBaseV1 + "/\"\napi_key = \"sk\"\n" +
           model,
       false, "tavro_kimi_k2"},
      {"a blank key",
       "default_model = \"tavro_kimi_k2\"\n[providers.tavro]\nbase_url = \"" + kBaseV1 + "\"\napi_key = \"\"\n" + model,
       false, "tavro_kimi_k2"},
      {"not TOML", "default_model = \"tavro_kimi_k2\"\n[providers\n", false, nullptr},
  };
  for (const auto& c : cases) {
    write_file(at("config.toml"), c.config);
    const Json answer = detected("kimi-code");
    EXPECT_EQ(answer["connected"], c.connected) << c.name;
    EXPECT_EQ(answer["configuredModel"], c.model) << c.name;
    EXPECT_EQ(answer["configuredEffort"], nullptr);
  }
}

// ---- Installation ----

TEST_F(GenericDetection, TheDesktopClientIsFoundAndItsProgramNeverLookedUp) {
  // The command is installed as well, so that cliInstalled being false shows that the desktop
  // agent does not look for it.
  installed_.install_cli("codex");
  const auto exe = installed_.install_desktop("codex-desktop");
  Json answer = detected("codex-desktop");
  EXPECT_EQ(answer["cliInstalled"], false);
  EXPECT_EQ(answer["desktopInstalled"], true);
  EXPECT_EQ(answer["installPath"], exe.string());
  EXPECT_EQ(answer["available"], true);
  EXPECT_EQ(answer["versionTarget"], "desktop");
  // No version can be read from the fake application. That alone does not make it unavailable.
  EXPECT_EQ(answer["versionStatus"], "metadata_unavailable");

  // The command-line agent sees its program; no desktop application is known for it.
  answer = detected("codex-cli");
  EXPECT_EQ(answer["cliInstalled"], true);
  // The desktop application is still installed at this point, but this agent does not report it.
  EXPECT_EQ(answer["desktopInstalled"], false);
  EXPECT_EQ(answer["installPath"], (installed_.bin() / "codex").string());
  EXPECT_EQ(answer["version"], "1.2.3");
  EXPECT_EQ(answer["versionSource"], "cli-command");

  // Nothing of this agent's is installed. The Codex programs found above must not be credited to
  // it.
  answer = detected("claude-desktop");
  EXPECT_EQ(answer["desktopInstalled"], false);
  EXPECT_EQ(answer["installPath"], nullptr);
  EXPECT_EQ(answer["available"], false);
  EXPECT_EQ(answer["versionStatus"], "not_installed");
}

TEST_F(GenericDetection, AProgramIsUnavailableOnlyWhenItsProbeCannotStartOrFails) {
  // The status tells what happened to the version probe, and available whether the agent is still
  // offered; the two are expected separately because not every odd probe rules the agent out.
  struct Case {
    std::string body;  // none: cannot start
    std::string status;
    bool available;
  };
  // A program that ran and ended with 0 stays available, even if its output has no version or is
  // empty. A non-zero exit or a failed start makes it unavailable.
  const std::vector<Case> cases = {
      {"echo 'Claude Code, version 2.1.3'\n", "ok", true},
      {"echo 'hello'\n", "unrecognized_output", true},
      {"exit 0\n", "empty_output", true},
      {"exit 3\n", "command_failed", false},
      {"", "spawn_failed", false},
  };
  for (const auto& c : cases) {
    if (c.body.empty()) {
      installed_.install_broken_cli("claude");
    } else {
      installed_.install_cli("claude", c.body);
    }
    const Json answer = detected("claude-cli");
    EXPECT_EQ(answer["versionStatus"], c.status) << c.body;
    EXPECT_EQ(answer["available"], c.available) << c.body;
    // Holds for the program that cannot start, too: installed means that it was found, and its
    // path is still reported.
    EXPECT_EQ(answer["cliInstalled"], true);
    EXPECT_EQ(answer["installPath"], (installed_.bin() / "claude").string());
  }
}

TEST_F(GenericDetection, AProbePastItsDeadlineLeavesTheAgentAvailable) {
  // exec puts the sleep in the place of the shell, so the probed process is itself the one that
  // runs too long and there is no child that could outlive it. The 30 seconds have to stay longer
  // than the probe's deadline.
  installed_.install_cli("kimi", "exec /bin/sleep 30\n");
  const Json answer = detected("kimi-code");
  EXPECT_EQ(answer["versionStatus"], "timeout");
  // A slow program may still work, so running out of time is not treated like a failed exit.
  EXPECT_EQ(answer["available"], true);
}

}  // namespace
}  // namespace tavro::agents
