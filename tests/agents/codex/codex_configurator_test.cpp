/*
 * Runs the Codex configurator through the generic preview call against a temporary home folder and
 * checks what it would write, warn about or refuse. A preview stores a plan in the change engine
 * and returns a JSON answer with secrets masked; the fixture looks the plan up by the answer's id
 * to get at the real bytes. Two modes run through the tests: API-key mode puts the key in
 * auth.json, while keep-login mode leaves that file alone and puts the key in a managed provider
 * table in config.toml. Nothing is applied; tests that need the result on disk write it out
 * themselves.
 */
#include "agents/codex/codex_configurator.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <map>

#include "agents/codex/codex_model_catalog.h"
#include "agents/codex/codex_running.h"
#include "core/ids.h"
#include "engine/plan_store.h"
#include "formats/toml/toml_document.h"
#include "support/local_request_of.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::agents::codex {
namespace {

// Has no path: the configurator appends "/v1", which is why the expected base URLs end in it.
constexpr const char* kOrigin = "https://gw.example";
// Distinctive enough to search for: tests look for this text in the whole answer to prove that the
// key does not leak.
constexpr const char* kKey = "sk-live-test";
const std::string kProviderWarning = "Changing the Codex provider may separate existing history";
const std::string kForcedLoginWarning = "forced_login_method was removed for API-key mode; original remains backed up";
// A login that keep-login mode accepts: it has a non-blank access token. Without such a file that
// mode refuses to go on.
const std::string kLoginAuth = R"({"auth_mode": "chatgpt", "last_refresh": "2025-05-01T10:00:00Z", )"
                               R"("tokens": {"access_token": "at-1", "refresh_token": "rt-1"}})";

// Replaces the first match only. The marker must occur: if it does not, string::replace throws for
// the npos position, so a fixture that lost its placeholder fails the test instead of passing
// unnoticed.
std::string replaced(std::string text, const std::string& marker, const std::string& value) {
  text.replace(text.find(marker), marker.size(), value);
  return text;
}

// What a preview would write, by file name, in recording order.
struct Preview {
  Json answer;
  // Kept beside the map because the map sorts by name and so loses the order in which the plan
  // recorded the files.
  std::vector<std::string> order;
  std::map<std::string, std::string> files;
  // Files the plan depends on but does not write, each with the hash of the content that was seen.
  std::vector<engine::RelatedFile> related;
};

// Gives each test an empty home folder, an engine without plans and a fixed picture of the
// machine, so that neither a running Codex nor the developer's environment can change an answer.
class CodexPreviewTest : public ::testing::Test {
 protected:
  CodexPreviewTest() {
    // Any of these variables adds a warning to the answer when set, even to an empty string, and
    // would break the tests that compare the full warning list.
    for (const char* name : {"OPENAI_BASE_URL", "OPENAI_API_KEY", "CODEX_API_KEY"}) env_.unset(name);
    probe_.codex_default_home = [] { return std::optional<std::filesystem::path>("/nonexistent/.codex"); };
    // Zero is a known count, not an unknown one: the optional holds a value.
    probe_.count_codex_processes = [] { return std::optional<std::uint32_t>(0); };
    configurators_.codex = codex_configurator();
  }

  // The flag is left out, not sent as false, in API-key mode. The two models differ on purpose:
  // reasoning effort is offered for "gpt-5.4" but not for "vendor/model-x".
  Json payload(bool keep_login = false) const {
    Json payload = {{"agentId", "codex-cli"},
                    {"home", home_.path().string()},
                    {"model", "gpt-5.4"},
                    {"apiKey", kKey},
                    {"models", {"gpt-5.4", "vendor/model-x"}}};
    if (keep_login) payload["preserveCodexLogin"] = true;
    return payload;
  }

  // Returns the raw result, so tests of refusals can read the error. Tests that expect success use
  // preview() instead, which also opens the stored plan.
  Result<Json> run(const Json& payload) {
    return preview_generic_connection(
        {engine_, codex_running_check(probe_), configurators_, kOrigin, system_agent_environment()},
        testing::request_of(payload));
  }

  Preview preview(const Json& payload) {
    Preview seen;
    auto answer = run(payload);
    EXPECT_TRUE(answer.ok()) << answer.error();
    // After a failure the result stays empty; a later files.at() in the test then throws instead
    // of comparing stale data.
    if (!answer) return seen;
    seen.answer = *answer;
    // The plan is reached through a pointer into the locked table, so the lock is held until
    // everything needed has been copied out.
    auto table = engine_.plan_lock.lock();
    const engine::ConnectionPlan* plan = (*table)->find(answer->at("planId").get<std::string>());
    for (const auto& change : plan->files) {
      const std::string name = change.path.filename().string();
      // Compares with the home in the payload, not home_, because one test previews a different
      // folder. Files are keyed by bare name below, so this is also what proves that they sit
      // directly in that home.
      EXPECT_EQ(change.path, std::filesystem::path(payload.at("home").get<std::string>()) / name);
      seen.order.push_back(name);
      // std::get throws unless the change carries the whole new content, so any other kind of
      // change fails the test.
      seen.files[name] = std::get<engine::WholeContent>(change.content).bytes;
    }
    seen.related = plan->related_files;
    return seen;
  }

  // What an apply would leave on disk.
  void write_out(const Preview& seen) {
    // Always writes to home_, so it suits only previews made with the default payload home. Files
    // the preview left unchanged are not in the map and stay as they are.
    for (const auto& [name, bytes] : seen.files) testing::write_file(home_ / name, bytes);
  }

  // Includes the surrounding quotes and any escapes, ready to stand as a TOML value.
  std::string catalog_path_in_toml() const {
    return *toml_edit::format_basic_string((home_ / "tavro-models.json").string());
  }

  std::string expected_catalog(const Json& payload) const {
    return *model_catalog_text(build_model_catalog({"gpt-5.4", "vendor/model-x"}, payload));
  }

  // Counts stored plans under the lock; a refused preview must not leave one behind.
  size_t plans() {
    auto table = engine_.plan_lock.lock();
    return (*table)->size();
  }

  testing::ScopedEnv env_;
  testing::TempDir home_;
  // Must be declared before engine_, which is constructed from it: members are built in order of
  // declaration.
  ManualClock clock_;
  engine::ChangeEngine engine_{clock_};
  CodexRunningProbe probe_;
  GenericConfigurators configurators_;
};

// Reads the output with toml++ instead of the project's own editing parser, so a fault shared by
// that parser's reader and writer would still show up.
toml::table parsed_toml(const std::string& text) { return toml::parse(text); }

TEST_F(CodexPreviewTest, EmptyHomeInApiKeyMode) {
  const Preview seen = preview(payload());
  // The catalog comes before config.toml, whose model_catalog_json points to it. The index into
  // "changes" further down relies on this order.
  EXPECT_EQ(seen.order, (std::vector<std::string>{"tavro-models.json", "config.toml", "auth.json"}));
  EXPECT_EQ(seen.files.at("config.toml"),
            "model = \"gpt-5.4\"\n"
            "model_provider = \"openai\"\n"
            "openai_base_url = \"https://gw.example/v1\"\n"
            "model_reasoning_effort = \"xhigh\"\n"
            "model_catalog_json = " +
                catalog_path_in_toml() + "\n");
  EXPECT_EQ(seen.files.at("auth.json"), "{\n  \"OPENAI_API_KEY\": \"sk-live-test\",\n  \"auth_mode\": \"apikey\"\n}");
  EXPECT_EQ(seen.files.at("tavro-models.json"), expected_catalog(payload()));
  // Empty because auth.json is itself written in this mode, so it is a change of the plan and not
  // a related file.
  EXPECT_TRUE(seen.related.empty());
  EXPECT_EQ(seen.answer.at("warnings"), Json::array());
  EXPECT_EQ(seen.answer.at("stats").at("changedFiles"), 3);
  const Json& changes = seen.answer.at("changes");
  for (const auto& change : changes) EXPECT_EQ(change.at("kind"), "create");
  // The masks do not depend on the content: "before" says hidden even though there was no
  // auth.json yet.
  EXPECT_EQ(changes[2].at("before"), "(credential contents hidden)");
  EXPECT_EQ(changes[2].at("after"), "(API-key credentials updated; contents hidden)");
  EXPECT_EQ(seen.answer.dump().find(kKey), std::string::npos);
}

TEST_F(CodexPreviewTest, EmptyConfigInKeepLoginMode) {
  // An existing but empty file, as opposed to the missing one in the previous test.
  testing::write_file(home_ / "config.toml", "");
  testing::write_file(home_ / "auth.json", kLoginAuth);
  const Preview seen = preview(payload(true));
  EXPECT_EQ(seen.order, (std::vector<std::string>{"tavro-models.json", "config.toml"}));
  EXPECT_EQ(seen.files.at("config.toml"),
            "model = \"gpt-5.4\"\n"
            "model_provider = \"tavro_connect\"\n"
            "model_reasoning_effort = \"xhigh\"\n"
            "model_catalog_json = " +
                catalog_path_in_toml() +
                "\n"
                "\n"
                "[model_providers]\n"
                "\n"
                "[model_providers.tavro_connect]\n"
                "name = \"Tavro Connect\"\n"
                "base_url = \"https://gw.example/v1\"\n"
                "wire_api = \"responses\"\n"
                "experimental_bearer_token = \"sk-live-test\"\n"
                "requires_openai_auth = true\n");
  // auth.json is read to confirm the login but not written. The plan records it with a hash of its
  // exact bytes, which ties the plan to the login it was based on.
  ASSERT_EQ(seen.related.size(), 1u);
  EXPECT_EQ(seen.related[0].path, home_ / "auth.json");
  EXPECT_EQ(seen.related[0].hash, sha256_hex(kLoginAuth));
  // The braces build an array of one element, so this also proves that there is no second warning.
  EXPECT_EQ(seen.answer.at("warnings"), Json{kProviderWarning});
  // The key in config.toml never shows.
  EXPECT_EQ(seen.answer.at("changes")[1].at("after"), "(API-key credentials updated; contents hidden)");
  EXPECT_EQ(seen.answer.dump().find(kKey), std::string::npos);
}

TEST_F(CodexPreviewTest, UsersConfigInKeepLoginMode) {
  const std::string original = testing::read_test_fixture("agents/codex/fixtures/user_config.toml");
  testing::write_file(home_ / "config.toml", original);
  testing::write_file(home_ / "auth.json", kLoginAuth);
  const Preview seen = preview(payload(true));
  const std::string& config = seen.files.at("config.toml");
  // The marker includes the quotes around the placeholder, because the formatted path brings its
  // own. Comparing the full text covers comments, spacing and key order, which the parsed checks
  // below cannot see.
  EXPECT_EQ(config, replaced(testing::read_test_fixture("agents/codex/fixtures/user_config.keep_login.toml"),
                             "\"@CATALOG_PATH@\"", catalog_path_in_toml()));
  EXPECT_EQ(seen.answer.at("warnings"), Json{kProviderWarning});
  EXPECT_EQ(seen.files.count("auth.json"), 0u);

  // The managed values read back as meant.
  const toml::table table = parsed_toml(config);
  EXPECT_EQ(table["model"].value<std::string>(), "gpt-5.4");
  EXPECT_EQ(table["model_provider"].value<std::string>(), "tavro_connect");
  EXPECT_EQ(table["model_catalog_json"].value<std::string>(), (home_ / "tavro-models.json").string());
  EXPECT_FALSE(table.contains("openai_base_url"));
  // The review profile follows the new model and provider, while the scratch profile keeps its
  // own. A profile key is updated where it exists but not added where it does not.
  EXPECT_EQ(table["profiles"]["review"]["model"].value<std::string>(), "gpt-5.4");
  EXPECT_EQ(table["profiles"]["review"]["model_provider"].value<std::string>(), "tavro_connect");
  EXPECT_FALSE(table["profiles"]["review"]["model_reasoning_effort"]);  // not added to the profile
  EXPECT_EQ(table["profiles"]["scratch"]["model_provider"].value<std::string>(), "ollama");
  const auto* provider = table["model_providers"]["tavro_connect"].as_table();
  ASSERT_NE(provider, nullptr);
  // The same five keys that the managed-table check asks for; a sixth would make the next preview
  // treat the table as the user's and refuse it.
  EXPECT_EQ(provider->size(), 5u);
  EXPECT_EQ((*provider)["base_url"].value<std::string>(), "https://gw.example/v1");
  EXPECT_EQ((*provider)["experimental_bearer_token"].value<std::string>(), kKey);
  EXPECT_EQ((*provider)["requires_openai_auth"].value<bool>(), true);
  // From the MCP servers on, every byte is the user's.
  const std::string tail = original.substr(original.find("# Tools"));
  EXPECT_TRUE(config.ends_with(tail));
}

TEST_F(CodexPreviewTest, UsersConfigInApiKeyMode) {
  const std::string original = testing::read_test_fixture("agents/codex/fixtures/user_config.toml");
  // Mixes entries of the login, which must disappear, with an unknown key that holds a nested
  // null, which must come through unchanged.
  const std::string auth = R"({"auth_mode": "chatgpt", "last_refresh": "x", "tokens": {"access_token": "at"}, )"
                           R"("z_custom": [1, {"b": null}]})";
  testing::write_file(home_ / "config.toml", original);
  testing::write_file(home_ / "auth.json", auth);
  const Preview seen = preview(payload());
  const std::string& config = seen.files.at("config.toml");
  EXPECT_EQ(config, replaced(testing::read_test_fixture("agents/codex/fixtures/user_config.api_key.toml"),
                             "\"@CATALOG_PATH@\"", catalog_path_in_toml()));
  // No provider warning this time: with the same user file, API-key mode leaves the provider in
  // effect as it was, while keep-login mode changes it.
  EXPECT_EQ(seen.answer.at("warnings"), Json{kForcedLoginWarning});
  EXPECT_EQ(seen.files.at("auth.json"),
            "{\n"
            "  \"OPENAI_API_KEY\": \"sk-live-test\",\n"
            "  \"auth_mode\": \"apikey\",\n"
            "  \"z_custom\": [\n"
            "    1,\n"
            "    {\n"
            "      \"b\": null\n"
            "    }\n"
            "  ]\n"
            "}");
  // The catalog is the one file that was not there before, so it alone is created and the other
  // two are updated.
  for (const auto& change : seen.answer.at("changes"))
    EXPECT_EQ(change.at("kind"),
              change.at("path").get<std::string>().ends_with("tavro-models.json") ? "create" : "update");

  const toml::table table = parsed_toml(config);
  EXPECT_EQ(table["model_provider"].value<std::string>(), "openai");
  EXPECT_EQ(table["openai_base_url"].value<std::string>(), "https://gw.example/v1");
  EXPECT_FALSE(table.contains("forced_login_method"));
  EXPECT_EQ(table["profiles"]["review"]["model_provider"].value<std::string>(), "openai");
  // The base URL stays at the top level; the profile had none and does not get one.
  EXPECT_FALSE(table["profiles"]["review"]["openai_base_url"]);
  EXPECT_FALSE(table["model_providers"]["tavro_connect"]);
  const std::string tail = original.substr(original.find("# Tools"));
  EXPECT_TRUE(config.ends_with(tail));
}

TEST_F(CodexPreviewTest, ASecondIdenticalPreviewChangesNothing) {
  testing::write_file(home_ / "config.toml", testing::read_test_fixture("agents/codex/fixtures/user_config.toml"));
  testing::write_file(home_ / "auth.json", kLoginAuth);
  // Keep-login first: API-key mode replaces the login that keep-login needs.
  for (bool keep_login : {true, false}) {
    // Stands in for an apply. On the second pass it starts from the files that keep-login mode
    // left, so the switch between modes must settle after one run as well.
    write_out(preview(payload(keep_login)));
    const Preview again = preview(payload(keep_login));
    EXPECT_TRUE(again.files.empty()) << keep_login;
    EXPECT_EQ(again.answer.at("stats").at("changedFiles"), 0);
    EXPECT_EQ(again.answer.at("changes"), Json::array());
    // Warnings describe a change about to happen. With the provider already in place and
    // forced_login_method already gone, nothing is left to warn about.
    EXPECT_EQ(again.answer.at("warnings"), Json::array()) << keep_login;
  }
}

TEST_F(CodexPreviewTest, CodexDesktopSharesTheConfigurator) {
  Json desktop = payload();
  desktop["agentId"] = "codex-desktop";
  const Preview seen = preview(desktop);
  EXPECT_EQ(seen.answer.at("agentId"), "codex-desktop");
  EXPECT_EQ(seen.order, (std::vector<std::string>{"tavro-models.json", "config.toml", "auth.json"}));
}

TEST_F(CodexPreviewTest, Refusals) {
  const std::string login_required = "codex_login_required: ChatGPT login is missing or disabled";
  const std::string fast_provider =
      "invalid_config: Active Codex profile fast overrides model_provider. Update the profile to use the Tavro route "
      "before connecting.";
  const std::string not_managed = "codex_provider_conflict: Existing tavro_connect provider is not managed by Tavro";
  const std::string not_a_table = "codex_provider_conflict: Expected a model_providers table";
  // Has all the right values of a managed table, plus env_key. That one extra key makes it the
  // user's, so keep-login mode must not overwrite it.
  const std::string unmanaged_provider =
      "[model_providers.tavro_connect]\nname = \"Tavro Connect\"\nbase_url = \"https://gw.example/v1\"\n"
      "wire_api = \"responses\"\nexperimental_bearer_token = \"sk-x\"\nrequires_openai_auth = true\nenv_key = \"K\"\n";
  // For both files nullopt means that the file does not exist, which differs from an empty text.
  // The edit changes a fresh payload before the run.
  struct Case {
    std::string name;
    std::optional<std::string> config;
    std::optional<std::string> auth;
    std::function<void(Json&)> edit;
    std::string error;
  };
  const auto keep_login = [](Json& p) { p["preserveCodexLogin"] = true; };
  const auto api_key = [](Json&) {};
  // Positions in the errors can be counted out. For the open TOML string, eight characters precede
  // the quote in column 9, the value fills 10 to 18, and the line break in column 19 is the error.
  // In the broken auth.json the unquoted value starts in column 20. UTF-8 errors count bytes from
  // zero, so the bad byte after the quote is byte 9. A null effort is refused, although leaving
  // the key out is fine.
  const Case cases[] = {
      {"no auth.json", std::nullopt, std::nullopt, keep_login, login_required},
      {"API-key sign-in", std::nullopt, R"({"auth_mode": "apikey", "tokens": {"access_token": "at"}})", keep_login,
       login_required},
      {"auth.json not an object", std::nullopt, "[]", keep_login, login_required},
      {"forced API login", "forced_login_method = \"api\"\n", kLoginAuth, keep_login, login_required},
      {"forced API login in the profile", "profile = \"p\"\n[profiles.p]\nforced_login_method = \"api\"\n", kLoginAuth,
       keep_login, login_required},
      {"profile routes elsewhere", "profile = \"fast\"\n[profiles.fast]\nmodel_provider = \"azure\"\n", kLoginAuth,
       keep_login, fast_provider},
      {"profile routes elsewhere, API-key mode", "profile = \"fast\"\n[profiles.fast]\nmodel_provider = \"azure\"\n",
       std::nullopt, api_key, fast_provider},
      {"unmanaged provider table", unmanaged_provider, kLoginAuth, keep_login, not_managed},
      {"inline model_providers", "model_providers = { local = { name = \"L\" } }\n", kLoginAuth, keep_login,
       not_a_table},
      {"model_providers a value", "model_providers = \"none\"\n", kLoginAuth, keep_login, not_a_table},
      {"model_providers an array of tables", "[[model_providers]]\nname = \"L\"\n", kLoginAuth, keep_login,
       not_a_table},
      {"effort null", std::nullopt, std::nullopt, [](Json& p) { p["reasoningEffort"] = nullptr; },
       "invalid_model: Unsupported reasoning effort"},
      {"effort not offered", std::nullopt, std::nullopt, [](Json& p) { p["reasoningEffort"] = "ultra"; },
       "invalid_model: Unsupported reasoning effort"},
      {"effort for a model without levels", std::nullopt, std::nullopt,
       [](Json& p) {
         // "low" is valid for the default model; the refusal comes from switching to a model that
         // offers no levels.
         p["model"] = "vendor/model-x";
         p["reasoningEffort"] = "low";
       },
       "invalid_model: Unsupported reasoning effort"},
      {"effort matched exactly", std::nullopt, std::nullopt, [](Json& p) { p["reasoningEffort"] = "High"; },
       "invalid_model: Unsupported reasoning effort"},
      {"config not TOML", "model = \"sk-secret\n", std::nullopt, api_key,
       "invalid_config: TOML parse error at line 1 column 19"},
      {"config not UTF-8", "model = \"\xC0\"\n", std::nullopt, api_key,
       "invalid_config: invalid UTF-8 sequence at byte 9"},
      {"auth.json not JSON", std::nullopt, "{\"OPENAI_API_KEY\": sk-secret}", api_key,
       "invalid_config: invalid JSON at line 1 column 20"},
      {"auth.json not JSON, keep-login mode", std::nullopt, "{", keep_login,
       "invalid_config: invalid JSON at line 1 column 2"},
      {"auth.json an array", std::nullopt, "[{\"tokens\": {}}]", api_key,
       "invalid_config: auth.json must be an object"},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left behind, since a case without a file must really run
    // without it. Removing a file that is not there is no error.
    std::filesystem::remove(home_ / "config.toml");
    std::filesystem::remove(home_ / "auth.json");
    if (c.config) testing::write_file(home_ / "config.toml", *c.config);
    if (c.auth) testing::write_file(home_ / "auth.json", *c.auth);
    Json p = payload();
    c.edit(p);
    auto answer = run(p);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
  }
  // Checked once after the loop: it proves that not one of the refused previews stored a plan.
  EXPECT_EQ(plans(), 0u);
}

TEST_F(CodexPreviewTest, FilesThatAreNotRegularFilesAreRefused) {
  for (const char* name : {"config.toml", "auth.json", "tavro-models.json"}) {
    // A directory stands in for one target at a time, and the removal at the end of the pass keeps
    // the next name from failing because of this one. All three are checked, including the catalog
    // that no user writes by hand.
    std::filesystem::create_directory(home_ / name);
    auto answer = run(payload());
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_EQ(answer.error(), "unsafe_path: A configuration target must be a regular file") << name;
    std::filesystem::remove(home_ / name);
  }
  testing::write_file(home_ / "elsewhere.toml", "model = \"a\"\n");
  // The link leads to a perfectly regular file and is refused all the same: the target is judged
  // as the link itself, not by what it points to.
  std::filesystem::create_symlink(home_ / "elsewhere.toml", home_ / "config.toml");
  EXPECT_EQ(run(payload()).error(), "unsafe_path: A configuration target must be a regular file");
}

TEST_F(CodexPreviewTest, AnUnmanagedProviderTableStaysInApiKeyMode) {
  // Uses the managed table's name with the user's own content. Keep-login mode would report a
  // conflict; API-key mode does not need the table, so it must leave it alone.
  const std::string config =
      "# mine\n[model_providers.tavro_connect]\nname = \"Mine\"\nbase_url = \"http://localhost/v1\"\n";
  testing::write_file(home_ / "config.toml", config);
  const Preview seen = preview(payload());
  // The whole original, comment included, must be the end of the new file, so the new top-level
  // keys have to go above the first table header. Below it they would belong to that table.
  EXPECT_TRUE(seen.files.at("config.toml").ends_with(config));
}

TEST_F(CodexPreviewTest, SwitchingToApiKeyModeRemovesTheManagedTable) {
  testing::write_file(home_ / "config.toml", testing::read_test_fixture("agents/codex/fixtures/user_config.toml"));
  testing::write_file(home_ / "auth.json", kLoginAuth);
  // Puts the managed table and the key into config.toml, which gives the next preview something to
  // remove.
  write_out(preview(payload(true)));
  const Preview seen = preview(payload());
  // As from the user's file, but the base URL now follows the catalog path that
  // keep-login mode added.
  const std::string base_url = "openai_base_url = \"https://gw.example/v1\"\n";
  // Builds the expected text from the API-key fixture by moving one line: the base URL is cut from
  // its old place here and put back just before the review profile.
  std::string expected =
      replaced(testing::read_test_fixture("agents/codex/fixtures/user_config.api_key.toml"), base_url, "");
  // The marker is the end of the last top-level line plus a blank line. The replacement ends that
  // line, adds the base URL with its own line break, and then restores the blank line before the
  // header.
  expected = replaced(expected, "\n\n[profiles.review]", "\n" + base_url + "\n[profiles.review]");
  EXPECT_EQ(seen.files.at("config.toml"), replaced(expected, "\"@CATALOG_PATH@\"", catalog_path_in_toml()));
  // The provider goes from tavro_connect back to openai, hence the first warning. The second
  // appears because keep-login mode had left forced_login_method in the file.
  EXPECT_EQ(seen.answer.at("warnings"), (Json{kProviderWarning, kForcedLoginWarning}));
  // The token leaves config.toml, and neither preview text shows it.
  EXPECT_EQ(seen.answer.at("changes")[1].at("before"), "(credential contents hidden)");
  EXPECT_EQ(seen.answer.dump().find(kKey), std::string::npos);
}

// model_providers made by sub-table headers or by dotted keys is a table of its
// own: the managed table joins it with a header, and the user's entries stay.
TEST_F(CodexPreviewTest, ManagedTableJoinsImplicitAndDottedProviderTables) {
  testing::write_file(home_ / "auth.json", kLoginAuth);
  // Three spellings of the same data. Unlike the inline table in the refusal cases, these can all
  // be extended by a further header.
  for (const std::string config : {"[model_providers.local]\nname = \"L\"\n", "model_providers.local.name = \"L\"\n",
                                   "[model_providers]\nlocal.name = \"L\"\n"}) {
    testing::write_file(home_ / "config.toml", config);
    const Preview seen = preview(payload(true));
    const std::string& text = seen.files.at("config.toml");
    // The leading line break makes sure that the header starts a line of its own.
    EXPECT_NE(text.find("\n[model_providers.tavro_connect]\nname = \"Tavro Connect\"\n"), std::string::npos) << text;
    const toml::table table = parsed_toml(text);
    EXPECT_EQ(table["model_providers"]["local"]["name"].value<std::string>(), "L") << config;
    EXPECT_EQ(table["model_providers"]["tavro_connect"]["experimental_bearer_token"].value<std::string>(), kKey);
  }
}

TEST_F(CodexPreviewTest, ProviderWarning) {
  const std::string managed =
      "[model_providers.tavro_connect]\nname = \"Tavro Connect\"\nbase_url = \"https://gw.example/v1\"\n"
      "wire_api = \"responses\"\nexperimental_bearer_token = \"sk-x\"\nrequires_openai_auth = true\n";
  struct Case {
    std::string config;
    bool keep_login;
    bool warned;
  };
  // No provider, or one that is not a string, counts as openai: an empty config gets no warning in
  // API-key mode but one in keep-login mode. Otherwise the warning depends on whether the provider
  // in effect differs from the new one, so the managed provider is silent with keep-login and
  // warned about without it.
  const Case cases[] = {
      {"", false, false},
      {"", true, true},
      {"model_provider = \"openai\"\n", false, false},
      {"model_provider = \"ollama\"\n", false, true},
      {"model_provider = 5\n", false, false},  // not a string: counts as none
      {"model_provider = \"tavro_connect\"\n" + managed, true, false},
      {"model_provider = \"tavro_connect\"\n" + managed, false, true},
      // The active profile's provider is the one in effect.
      {"model_provider = \"ollama\"\nprofile = \"p\"\n[profiles.p]\nmodel_provider = \"openai\"\n", false, false},
  };
  // Needed by the keep-login cases, which would be refused without a login. Previews don't write
  // to disk, so once is enough for the loop.
  testing::write_file(home_ / "auth.json", kLoginAuth);
  for (const auto& c : cases) {
    testing::write_file(home_ / "config.toml", c.config);
    const Preview seen = preview(payload(c.keep_login));
    const Json& warnings = seen.answer.at("warnings");
    // The provider warning comes first whenever it is given, so looking at the first entry is
    // enough. The empty check must precede the index.
    EXPECT_EQ(!warnings.empty() && warnings[0] == kProviderWarning, c.warned) << c.config << c.keep_login;
  }
}

TEST_F(CodexPreviewTest, ForcedLoginMethodIsRemovedOnlyInApiKeyMode) {
  testing::write_file(home_ / "auth.json", kLoginAuth);
  testing::write_file(
      home_ / "config.toml",
      "forced_login_method = \"chatgpt\"\nprofile = \"p\"\n[profiles.p]\nforced_login_method = \"chatgpt\"\n");
  const Preview keep = preview(payload(true));
  // The search runs on into the following "profile" line, because the setting alone would also
  // match the copy inside the profile.
  EXPECT_NE(keep.files.at("config.toml").find("forced_login_method = \"chatgpt\"\nprofile"), std::string::npos);
  // Both values are removed, even "api", which would seem to fit this mode. Keep-login mode
  // refuses "api" outright, so it is tried here only.
  for (const char* method : {"chatgpt", "api"}) {
    testing::write_file(home_ / "config.toml",
                        std::string("forced_login_method = \"") + method +
                            "\"\nprofile = \"p\"\n[profiles.p]\nforced_login_method = \"chatgpt\"\n");
    const Preview api = preview(payload());
    EXPECT_EQ(api.answer.at("warnings"), Json{kForcedLoginWarning}) << method;
    const toml::table table = parsed_toml(api.files.at("config.toml"));
    EXPECT_FALSE(table.contains("forced_login_method")) << method;
    EXPECT_EQ(table["profiles"]["p"]["forced_login_method"].value<std::string>(), "chatgpt");  // the profile's stays
  }
}

TEST_F(CodexPreviewTest, EnvironmentWarningsComeLastInOrder) {
  env_.set("CODEX_API_KEY", "sk-env");
  // An empty value still counts as set and must produce its warning.
  env_.set("OPENAI_API_KEY", "");
  env_.set("OPENAI_BASE_URL", "https://elsewhere.example/v1");
  // Triggers both config warnings as well, so the full order can be checked: provider, forced
  // login, then the environment. The variables were set in a different order than they are
  // reported in, so the order is the configurator's own.
  testing::write_file(home_ / "config.toml", "forced_login_method = \"chatgpt\"\nmodel_provider = \"ollama\"\n");
  const Preview seen = preview(payload());
  EXPECT_EQ(seen.answer.at("warnings"),
            (Json{kProviderWarning, kForcedLoginWarning,
                  "Process environment OPENAI_BASE_URL may override the saved configuration",
                  "Process environment OPENAI_API_KEY may override the saved configuration",
                  "Process environment CODEX_API_KEY may override the saved configuration"}));
  // Leaves only the empty OPENAI_API_KEY, so the last warning can come from nothing else.
  env_.unset("OPENAI_BASE_URL");
  env_.unset("CODEX_API_KEY");
  EXPECT_EQ(preview(payload()).answer.at("warnings").back(),
            "Process environment OPENAI_API_KEY may override the saved configuration");
}

TEST_F(CodexPreviewTest, ReasoningEffortChoices) {
  // An effort of nullopt means that the key must be absent from the result, not that it goes
  // unchecked.
  struct Case {
    std::string name;
    std::string config;
    std::function<void(Json&)> edit;
    std::optional<std::string> effort;  // the top-level value after the preview
    std::optional<std::string> profile_effort = std::nullopt;
  };
  const auto none = [](Json&) {};
  // Replaces the model list too, so that the chosen model is the only one offered.
  const auto no_levels = [](Json& p) {
    p["model"] = "vendor/model-x";
    p["models"] = {"vendor/model-x"};
  };
  // The effort sent in the payload wins, then the current one if the model offers it, then the
  // model's default: "minimal" is not offered and becomes "xhigh". For a model without levels the
  // current value stays, unless the payload has a "reasoning" entry; then it is removed. An empty
  // object or null is enough for that. Levels in the payload replace the built-in ones, so the
  // default there is "high" instead of "xhigh".
  const Case cases[] = {
      {"chosen", "model_reasoning_effort = \"high\"\n", [](Json& p) { p["reasoningEffort"] = "low"; }, "low"},
      {"current kept when offered", "model_reasoning_effort = \"high\"\n", none, "high"},
      {"current not offered: the model's default", "model_reasoning_effort = \"minimal\"\n", none, "xhigh"},
      {"none yet: the model's default", "", none, "xhigh"},
      {"no levels: left as it is", "model_reasoning_effort = \"high\"\n", no_levels, "high"},
      {"no levels, reasoning sent: removed", "model_reasoning_effort = \"high\"\n",
       [&](Json& p) {
         // Captured by reference, which holds because the edits run in the loop below, while
         // no_levels is still alive.
         no_levels(p);
         p["reasoning"] = Json::object();
       },
       std::nullopt},
      {"levels from the payload", "",
       [](Json& p) {
         p["reasoning"] = {{"gpt-5.4", {{"levels", {"low", "high"}}, {"default", "high"}}}};
       },
       "high"},
      {"payload's empty levels win over the table", "model_reasoning_effort = \"high\"\n",
       [](Json& p) {
         p["reasoning"] = {{"gpt-5.4", {{"levels", Json::array()}}}};
       },
       std::nullopt},
      {"current from the active profile",
       "model_reasoning_effort = \"high\"\nprofile = \"p\"\n[profiles.p]\nmodel_reasoning_effort = \"low\"\n", none,
       "low", "low"},
      {"profile follows the chosen effort", "profile = \"p\"\n[profiles.p]\nmodel_reasoning_effort = \"low\"  # fast\n",
       [](Json& p) { p["reasoningEffort"] = "medium"; }, "medium", "medium"},
      {"profile loses an effort the top level no longer has",
       "model_reasoning_effort = \"high\"\nprofile = \"p\"\n[profiles.p]\nmodel_reasoning_effort = \"low\"\n",
       [&](Json& p) {
         // The top level drops the effort, and the profile has to lose its own copy too, or it
         // would keep "low" in effect.
         no_levels(p);
         p["reasoning"] = nullptr;
       },
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::write_file(home_ / "config.toml", c.config);
    Json p = payload();
    c.edit(p);
    const Preview seen = preview(p);
    // config.toml is in the plan for every case because none of the starting texts has a model, so
    // at least that line is added.
    const toml::table table = parsed_toml(seen.files.at("config.toml"));
    EXPECT_EQ(table["model_reasoning_effort"].value<std::string>(), c.effort) << c.name;
    // Where there is no profile at all, toml++ yields an empty view instead of failing, so nullopt
    // fits both a missing table and a missing key.
    EXPECT_EQ(table["profiles"]["p"]["model_reasoning_effort"].value<std::string>(), c.profile_effort) << c.name;
  }
}

TEST_F(CodexPreviewTest, ProfileMirroringKeepsFormAndRemovesWhatTheTopLevelLacks) {
  testing::write_file(home_ / "auth.json", kLoginAuth);
  testing::write_file(
      home_ / "config.toml",
      "profile = \"p\"\n"
      "profiles = { p = { model = \"old\", openai_base_url = \"https://gw.example/v1\", sandbox = \"x\" } }\n");
  const Preview seen = preview(payload(true));
  const std::string& config = seen.files.at("config.toml");
  // The inline table stays inline. Its model follows the top level, and openai_base_url goes
  // because keep-login mode has none there. The unknown sandbox key stays, and no model_provider
  // is added.
  EXPECT_TRUE(config.starts_with("profile = \"p\"\nprofiles = { p = { model = \"gpt-5.4\", sandbox = \"x\" } }\n"))
      << config;
}

TEST_F(CodexPreviewTest, EscapingInPathsKeysAndModelIds) {
  testing::TempDir parent;
  // Quotes, backslashes and non-ASCII letters in a folder name must survive being written into
  // TOML as the catalog path.
  const std::filesystem::path home = parent / "Home \"quoted\" \\ back\\slash \xC3\xBC\xE4\xB8\xAD";
  std::filesystem::create_directory(home);
  const std::string key = "sk-\"quote\"\\back\xE2\x82\xAC'";
  const std::string model = "team/\"coder\"\\v2 \xC3\xA9";
  testing::write_file(home / "auth.json", kLoginAuth);
  Json p = payload(true);
  // Points the preview away from home_, so the paths asserted below are built from the local home.
  p["home"] = home.string();
  p["apiKey"] = key;
  p["model"] = model;
  p["models"] = {model};
  const Preview keep = preview(p);
  ASSERT_EQ(keep.order, (std::vector<std::string>{"tavro-models.json", "config.toml"}));
  // Reads the values back through real parsers instead of comparing escaped text, so any valid way
  // of escaping passes as long as the original string returns.
  const toml::table config = parsed_toml(keep.files.at("config.toml"));
  EXPECT_EQ(config["model"].value<std::string>(), model);
  EXPECT_EQ(config["model_catalog_json"].value<std::string>(), (home / "tavro-models.json").string());
  EXPECT_EQ(config["model_providers"]["tavro_connect"]["experimental_bearer_token"].value<std::string>(), key);
  const Json catalog = *parse_json(keep.files.at("tavro-models.json"));
  EXPECT_EQ(catalog.at("models").at(0).at("slug"), model);

  // API-key mode: the key in auth.json.
  p.erase("preserveCodexLogin");
  // Nothing was written in between, so this preview starts from the same login file as the first.
  const Preview api = preview(p);
  EXPECT_EQ(parse_json(api.files.at("auth.json"))->at("OPENAI_API_KEY"), key);
}

}  // namespace
}  // namespace tavro::agents::codex
