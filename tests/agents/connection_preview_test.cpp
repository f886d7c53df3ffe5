/*
 * Pins down the checks behind a connection preview: which model lists and API keys are accepted,
 * how a file change is recorded without showing credentials, and how the generic preview joins
 * these steps. The first tests call validate_model_selection, check_api_key and record_file_change
 * directly with small tables of inputs. The later ones go through a fixture that gives
 * preview_generic_connection a recording configurator and a controllable Codex process probe.
 * Errors are compared as whole strings, code and message together, so a changed wording fails here
 * too.
 */
#include "agents/connection_preview.h"

#include <gtest/gtest.h>

#include "agents/codex/codex_running.h"
#include "core/ids.h"
#include "engine/plan_store.h"
#include "support/local_request_of.h"
#include "support/temp_dir.h"

namespace tavro::agents {
namespace {

// A discarded value stands for an absent key, which keeps "no models" apart from an explicit null.
// Null is not discarded, so it is written into the payload and has to be refused there.
Json payload_with(Json models) {
  Json payload = {{"agentId", "claude-cli"}, {"model", "m1"}, {"apiKey", "sk-test"}};
  if (!models.is_discarded()) payload["models"] = std::move(models);
  return payload;
}

TEST(ModelSelection, TableOfCases) {
  const std::string three_byte_chars_201(67 * 3, 'x');
  // Each character takes three bytes in UTF-8, so 67 of them make 201 bytes and 66 make 198. The
  // pair lies on both sides of the 200-byte limit and shows that bytes are counted, not
  // characters.
  std::string kanji_67;
  for (int i = 0; i < 67; ++i) kanji_67 += "\xE4\xB8\xAD";
  std::string kanji_66;
  for (int i = 0; i < 66; ++i) kanji_66 += "\xE4\xB8\xAD";
  struct Case {
    std::string name;
    Json models;  // discarded: no `models` key
    std::string default_model;
    Result<std::vector<std::string>> expected;
  };
  using Ids = std::vector<std::string>;
  // The result lists the default first, then the other models without repeats: m2, m1, m1, m1, m2
  // with default m1 gives m1, m2. The limit of 128 applies before repeats are dropped, which is
  // why 129 equal entries fail although they would shrink to one.
  const Case cases[] = {
      {"no models", Json(Json::value_t::discarded), "m1", Ids{"m1"}},
      {"duplicates dropped, default first", Json{"m2", "m1", "m1", "m1", "m2"}, "m1", Ids{"m1", "m2"}},
      {"128 accepted", Json(std::vector<std::string>(128, "m1")), "m1", Ids{"m1"}},
      {"129 refused even when all equal", Json(std::vector<std::string>(129, "m1")), "m1",
       fail(std::string("invalid_model: Select between 1 and 128 models"))},
      {"empty refused", Json::array(), "m1", fail(std::string("invalid_model: Select between 1 and 128 models"))},
      {"null refused", Json(nullptr), "m1", fail(std::string("invalid_model: models must be an array of model IDs"))},
      {"not an array", Json("m1"), "m1", fail(std::string("invalid_model: models must be an array of model IDs"))},
      {"200 bytes accepted", Json{std::string(200, 'a')}, std::string(200, 'a'), Ids{std::string(200, 'a')}},
      {"201 bytes refused", Json{"m1", std::string(201, 'a')}, "m1",
       fail(std::string("invalid_model: Invalid model identifier in models"))},
      {"66 three-byte characters accepted", Json{kanji_66}, kanji_66, Ids{kanji_66}},
      {"67 three-byte characters (201 bytes) refused", Json{"m1", kanji_67}, "m1",
       fail(std::string("invalid_model: Invalid model identifier in models"))},
      {"tab refused", Json{"m1", "a\tb"}, "m1", fail(std::string("invalid_model: Invalid model identifier in models"))},
      {"NEL (C1) refused",
       Json{"m1",
            "a\xC2\x85"
            "b"},
       "m1", fail(std::string("invalid_model: Invalid model identifier in models"))},
      {"leading space kept", Json{" m2", "m1"}, "m1", Ids{"m1", " m2"}},
      {"non-string element", Json{"m1", 5}, "m1",
       fail(std::string("invalid_model: Invalid model identifier in models"))},
      {"default missing from models", Json{"m2"}, "m1",
       fail(std::string("invalid_model: The default model must be included in models"))},
      {"invalid default", Json{"m1"}, "a\x7f", fail(std::string("invalid_model: Invalid model identifier"))},
      {"blank default", Json{"m1"}, " \t", fail(std::string("invalid_model: Invalid model identifier"))},
  };
  for (const auto& c : cases) {
    auto result = validate_model_selection(payload_with(c.models), c.default_model);
    // Both sides must agree on success before a value or an error is read from them, so a mismatch
    // leaves the test here.
    ASSERT_EQ(result.ok(), c.expected.ok()) << c.name;
    if (result.ok()) {
      EXPECT_EQ(*result, *c.expected) << c.name;
    } else {
      EXPECT_EQ(result.error(), c.expected.error()) << c.name;
    }
  }
}

// 4096 bytes is the last accepted length. C2 9F encodes U+009F, a C1 control character, and is
// refused like the line feed, while E4 B8 AD is an ordinary character and passes.
TEST(ApiKey, LengthAndControlCharacters) {
  EXPECT_TRUE(check_api_key(std::string(4096, 'k')).ok());
  EXPECT_EQ(check_api_key(std::string(4097, 'k')).error(), "invalid_key: Invalid API key");
  EXPECT_EQ(check_api_key("sk-\nsecond").error(), "invalid_key: Invalid API key");
  EXPECT_EQ(check_api_key("sk-\xC2\x9F").error(), "invalid_key: Invalid API key");
  EXPECT_TRUE(check_api_key("sk-\xE4\xB8\xAD").ok());
}

TEST(RecordFileChange, UnchangedBytesRecordNothing) {
  std::vector<engine::FileChange> changes;
  record_file_change(changes, "/h/settings.json", std::string("{}"), "{}");
  EXPECT_TRUE(changes.empty());
  // nullopt means that there was no file, which differs from an existing empty one. The entry
  // keeps the difference by leaving before_hash without a value.
  record_file_change(changes, "/h/settings.json", std::nullopt, "");  // a missing file always changes
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_FALSE(changes[0].before_hash.has_value());
  EXPECT_EQ(changes[0].before, "(new file)");
}

// There are two degrees of hiding. For auth.json, or a config.toml with experimental_bearer_token
// in either the old or the new text, both texts are replaced whole. Otherwise only the values of
// keys such as password and api_key become eight bullets. The shown text also has CRLF turned into
// LF, its last line break dropped and the invalid byte FF replaced by U+FFFD.
TEST(RecordFileChange, CredentialFilesAreHiddenAndOtherTextsMasked) {
  struct Case {
    std::string path;
    std::optional<std::string> before;
    std::string after;
    std::string shown_before, shown_after;
  };
  const Case cases[] = {
      {"/h/auth.json", std::nullopt, R"({"OPENAI_API_KEY":"sk-1"})", "(credential contents hidden)",
       "(API-key credentials updated; contents hidden)"},
      {"/h/config.toml", std::string("model = \"a\"\n"), "experimental_bearer_token = \"sk-1\"\n",
       "(credential contents hidden)", "(API-key credentials updated; contents hidden)"},
      {"/h/config.toml", std::string("experimental_bearer_token = \"sk-1\"\n"), "model = \"b\"\n",
       "(credential contents hidden)", "(API-key credentials updated; contents hidden)"},
      {"/h/config.toml", std::string("model = \"a\"\r\npassword = 1\r\n"), "model = \"b\"\napi_key = \"sk-1\"\n",
       "model = \"a\"\npassword = "
       "\"\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\"",
       "model = \"b\"\napi_key = "
       "\"\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\""},
      {"/h/AUTH.JSON", std::nullopt, "plain\xFF", "(new file)", "plain\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::vector<engine::FileChange> changes;
    record_file_change(changes, c.path, c.before, c.after);
    ASSERT_EQ(changes.size(), 1u) << c.path;
    EXPECT_EQ(changes[0].before, c.shown_before) << c.path;
    EXPECT_EQ(changes[0].after, c.shown_after) << c.path;
    // Masking touches only the shown texts. The hashes and the stored content must come from the
    // real bytes, or the masked text would take the place of the file's content.
    EXPECT_EQ(changes[0].after_hash, sha256_hex(c.after));
    EXPECT_EQ(changes[0].before_hash, c.before ? std::optional<std::string>(sha256_hex(*c.before)) : std::nullopt);
    EXPECT_EQ(std::get<engine::WholeContent>(changes[0].content).bytes, c.after);
  }
}

// One recording configurator fills all four slots, so its calls are seen whichever agent is
// chosen. The lambdas capture this and read the members when called, so a test may change
// codex_default_, codex_running_ or fail_with_ after construction.
class GenericPreviewTest : public ::testing::Test {
 protected:
  GenericPreviewTest() {
    probe_.codex_default_home = [this] { return std::optional<std::filesystem::path>(codex_default_); };
    probe_.count_codex_processes = [this] { return std::optional<std::uint32_t>(codex_running_); };
    const Configurator recording = [this](const ConnectionRequest& request, PreviewRecord& record) -> Status {
      ++configurator_calls_;
      seen_models_ = request.models;
      if (fail_with_) return fail(*fail_with_);
      // Recorded with no earlier content, this change comes back in the answer as one changed file
      // of kind "create".
      record_file_change(record.changes, request.home / "settings.json", std::nullopt, "{\"key\": 1}");
      record.warnings.push_back("a warning");
      return {};
    };
    configurators_ = {recording, recording, recording, recording};
  }

  // The engine is the fixture's own, so a test can look into its plan store after the call.
  Result<Json> preview(Json payload) {
    return preview_generic_connection({engine_, codex::codex_running_check(probe_), configurators_,
                                       "https://gateway.test", system_agent_environment()},
                                      testing::request_of(payload));
  }

  // A request that passes the checks; tests spoil a field or two of it.
  Json payload(std::string agent = "claude-cli") {
    return Json{{"agentId", agent},
                {"home", home_.path().string()},
                {"model", "m1"},
                {"apiKey", "sk-test"},
                {"models", {"m1", "m2"}}};
  }

  testing::TempDir home_;
  ManualClock clock_;
  // Built from clock_, which therefore has to be declared before it.
  engine::ChangeEngine engine_{clock_};
  codex::CodexRunningProbe probe_;
  GenericConfigurators configurators_;
  // Differs from the home in payload(), so the running-Codex check stays out of play until a test
  // sets this to home_.
  std::filesystem::path codex_default_ = "/nonexistent/.codex";
  std::uint32_t codex_running_ = 0;
  int configurator_calls_ = 0;
  std::vector<std::string> seen_models_;
  std::optional<std::string> fail_with_;
};

TEST_F(GenericPreviewTest, RegistersAPlanWithTheConfiguratorsChanges) {
  auto answer = preview(payload());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->at("kind"), "connection");
  EXPECT_EQ(answer->at("agentId"), "claude-cli");
  EXPECT_EQ(answer->at("stats").at("changedFiles"), 1);
  EXPECT_EQ(answer->at("warnings"), Json{"a warning"});
  ASSERT_EQ(answer->at("changes").size(), 1u);
  EXPECT_EQ(answer->at("changes")[0].at("kind"), "create");
  EXPECT_TRUE(is_canonical_uuid(answer->at("planId").get<std::string>()));
  EXPECT_EQ(seen_models_, (std::vector<std::string>{"m1", "m2"}));
}

// Rows with two faults show which check comes first. A missing model is reported before a bad key,
// and so is an empty model list. A key of blanks counts as absent, not as invalid.
TEST_F(GenericPreviewTest, ChecksRunInOrderBeforeTheConfigurator) {
  struct Case {
    std::function<void(Json&)> edit;
    std::string error;
  };
  const Case cases[] = {
      {[](Json& p) { p.erase("agentId"); }, "invalid_input: agentId is required"},
      {[](Json& p) { p["agentId"] = "workbuddy"; },
       "unsupported_agent: Claude Desktop and Kimi require separately verified version-specific adapters"},
      {[](Json& p) { p["home"] = "relative/home"; }, "unsafe_path: An absolute data directory is required"},
      {[](Json& p) {
         p.erase("model");
         p["apiKey"] = "bad\n";
       },
       "invalid_input: model is required"},
      {[](Json& p) { p["apiKey"] = "   "; }, "invalid_input: apiKey is required"},
      {[](Json& p) {
         p["models"] = Json::array();
         p["apiKey"] = "bad\n";
       },
       "invalid_model: Select between 1 and 128 models"},
      {[](Json& p) { p["apiKey"] = std::string(4097, 'k'); }, "invalid_key: Invalid API key"},
  };
  for (const auto& c : cases) {
    Json p = payload();
    c.edit(p);
    auto answer = preview(p);
    ASSERT_FALSE(answer.ok()) << c.error;
    EXPECT_EQ(answer.error(), c.error);
  }
  // Counted over the whole table, so a single check moved behind the configurator would show up
  // here.
  EXPECT_EQ(configurator_calls_, 0);
}

TEST_F(GenericPreviewTest, ConfiguratorAndRunningAgentErrorsRegisterNoPlan) {
  fail_with_ = "invalid_config: TOML parse error at line 1 column 2";
  EXPECT_EQ(preview(payload("kimi-code")).error(), "invalid_config: TOML parse error at line 1 column 2");
  fail_with_.reset();
  // The request's home becomes the Codex default directory and two processes are reported, which
  // together bring up the agent_running error.
  codex_default_ = home_.path();
  codex_running_ = 2;
  EXPECT_EQ(preview(payload("codex-cli")).error(),
            "agent_running: Close Codex before changing its default data directory");
  // The store is read under its lock. Size 0 after both failed previews shows that neither left a
  // plan behind.
  auto locked = engine_.plan_lock.lock();
  ASSERT_TRUE(locked.ok());
  EXPECT_EQ((*locked)->size(), 0u);
}

}  // namespace
}  // namespace tavro::agents
