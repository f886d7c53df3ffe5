/*
 * Checks that a preview works out the new models.json, registers it as a plan in the engine and
 * leaves the file alone. A request goes through preview(), the answer carries a planId, plan()
 * looks that up in the engine's table and planned() takes out the bytes to be written.
 * expected_text() performs the same merge on the file as it is at that moment and serves as the
 * reference, so it must run while the file is in the state that was previewed.
 */
#include "agents/workbuddy/workbuddy_preview.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/ids.h"
#include "engine/apply_engine.h"
#include "engine/engine_context.h"
#include "support/held_child.h"
#include "support/local_request_of.h"
#include "support/temp_dir.h"

namespace tavro::agents::workbuddy {
namespace {

using testing::read_file;
using testing::write_file;

class WorkBuddyPreview : public ::testing::Test {
 protected:
  std::filesystem::path home() const { return home_.path(); }
  std::filesystem::path file() const { return home() / "models.json"; }

  // The default model is "A", so a different `models` list must still contain it or the request is
  // refused. The key is the one expected_text() merges with.
  Json payload(Json models = Json::array({"A", "B"})) const {
    return Json{{"agentId", "workbuddy"},
                {"home", home().string()},
                {"model", "A"},
                {"models", std::move(models)},
                {"apiKey", "sk-live"}};
  }

  Result<Json> preview(const Json& request) {
    return preview_workbuddy_connection({engine_, {}, owner_}, testing::request_of(request));
  }

  Json previewed(const Json& request) {
    auto answer = preview(request);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : Json();
  }

  // Gives null when the id is not registered or the lock cannot be taken. The table is locked just
  // for the lookup, so finish with the pointer before calling the engine again.
  const engine::ConnectionPlan* plan(const Json& answer) {
    auto table = engine_.plan_lock.lock();
    return table.ok() ? (*table)->find(answer.at("planId").get<std::string>()) : nullptr;
  }

  // The bytes that the registered plan writes to models.json.
  std::string planned(const Json& answer) {
    const engine::ConnectionPlan* found = plan(answer);
    EXPECT_NE(found, nullptr);
    // A connection touches exactly one file; with another number there are no bytes to return, and
    // the empty string makes the caller's comparison fail.
    if (found == nullptr || found->files.size() != 1) return {};
    EXPECT_EQ(found->files[0].path, file());
    return std::get<engine::WholeContent>(found->files[0].content).bytes;
  }

  // What a merge of the file as it is now writes.
  std::string expected_text(const std::vector<std::string>& ids) const {
    // Stays empty when there is no file, which is how parsing tells that case from a file without
    // content; both end up as an empty object.
    std::optional<std::string> current;
    if (std::filesystem::exists(file())) current = read_file(file());
    // The result is used unchecked, so call this while the file is absent or holds a document that
    // parses.
    Json document = *parse_workbuddy_models(current);
    EXPECT_TRUE(merge_workbuddy_models(document, ids, "sk-live", owner_).ok());
    return *workbuddy_models_text(document);
  }

  testing::TempDir home_;
  ManualClock clock_;
  // Built from clock_, which therefore has to be declared before it.
  engine::ChangeEngine engine_{clock_};
  WorkBuddyOwner owner_ = workbuddy_owner("https://gateway.test", "ai.tavro.connect");
};

TEST_F(WorkBuddyPreview, AMissingFileIsCreatedInTheObjectForm) {
  const Json answer = previewed(payload());
  EXPECT_EQ(answer.at("agentId"), "workbuddy");
  EXPECT_EQ(answer.at("kind"), "connection");
  EXPECT_EQ(answer.at("home"), home().string());
  EXPECT_EQ(answer.at("warnings"), Json::array());
  EXPECT_EQ(answer.at("stats").at("changedFiles"), 1);
  ASSERT_EQ(answer.at("changes").size(), 1u);
  const Json& change = answer.at("changes")[0];
  EXPECT_EQ(change.at("kind"), "create");
  EXPECT_EQ(change.at("path"), file().string());
  EXPECT_EQ(change.at("before"), "(new file)");
  EXPECT_EQ(change.at("after"), "Tavro Chat Completions models: A, B");
  // The answer is meant for display, so the key must not appear in it anywhere; the summary names
  // just the model ids.
  EXPECT_EQ(answer.dump().find("sk-live"), std::string::npos);

  const std::string bytes = planned(answer);
  // The registered plan, unlike the answer, holds the real text with the key in it.
  EXPECT_EQ(bytes, expected_text({"A", "B"}));
  EXPECT_EQ(Json::parse(bytes).size(), 1u);  // `models` alone
  const engine::ConnectionPlan* registered = plan(answer);
  ASSERT_NE(registered, nullptr);
  // There was no file to hash, so the earlier hash is absent rather than the hash of an empty
  // text. The later hash covers the planned bytes in full, final line feed included.
  EXPECT_FALSE(registered->files[0].before_hash.has_value());
  EXPECT_EQ(registered->files[0].after_hash, sha256_hex(bytes));
  EXPECT_FALSE(std::filesystem::exists(file()));  // a preview writes nothing
}

TEST_F(WorkBuddyPreview, AnExistingFileIsHiddenAndItsHashRecorded) {
  const std::string users =
      R"({"models": [{"id": "X", "apiKey": "sk-user-secret"}, {"id": "A", "contextWindow": 1000}]})";
  write_file(file(), users);
  // A is requested twice but is planned and listed once, at its first position.
  const Json answer = previewed(payload(Json::array({"A", "B", "A"})));
  const Json& change = answer.at("changes")[0];
  EXPECT_EQ(change.at("kind"), "update");
  EXPECT_EQ(change.at("before"), "(WorkBuddy configuration hidden)");
  EXPECT_EQ(change.at("after"), "Tavro Chat Completions models: A, B");
  EXPECT_EQ(answer.dump().find("sk-user-secret"), std::string::npos);
  const engine::ConnectionPlan* registered = plan(answer);
  ASSERT_NE(registered, nullptr);
  // The hash is taken over the raw bytes on disk, not over the parsed value, so a change in layout
  // alone gives a different hash.
  EXPECT_EQ(registered->files[0].before_hash, sha256_hex(users));
  EXPECT_EQ(planned(answer), expected_text({"A", "B"}));
  EXPECT_EQ(read_file(file()), users);
}

TEST_F(WorkBuddyPreview, AFileThatAlreadyHoldsTheConnectionGivesAPlanWithoutChanges) {
  write_file(file(), expected_text({"A", "B"}));
  const Json answer = previewed(payload());
  EXPECT_EQ(answer.at("changes"), Json::array());
  EXPECT_EQ(answer.at("stats").at("changedFiles"), 0);
  // The same JSON value in another layout is no change either.
  write_file(file(), Json::parse(expected_text({"A", "B"})).dump());
  // dump() puts the document on one line, so the bytes differ from what a merge would write. The
  // comparison has to be between values, or reformatting would show up as a change.
  EXPECT_EQ(previewed(payload()).at("changes"), Json::array());

  testing::TempDir data;
  engine::EngineContext context{engine_, {}, {}, engine::no_agent_steps()};
  // A plan without changes is still registered under its id; it is turned down when someone tries
  // to apply it.
  EXPECT_EQ(engine::apply_plan(context, answer.at("planId").get<std::string>(), data.path()).error(),
            "empty_import: No changes to apply");
}

TEST_F(WorkBuddyPreview, RefusalsInTheirOrder) {
  // Changes one key of a valid request; a null value removes the key, so each case differs from a
  // working request in a single place.
  const auto with = [this](const char* key, Json value) {
    Json request = payload();
    if (value.is_null()) {
      request.erase(key);
    } else {
      request[key] = std::move(value);
    }
    return request;
  };
  // Two faults in one request show which check comes first.
  Json bad_key_and_models = with("apiKey", "sk-\x01");
  bad_key_and_models["models"] = Json::array();
  // An empty text means that the request must fail, whatever the message. A blank model counts as
  // missing, and ["B"] fails because the default model "A" is not in it.
  const std::pair<Json, std::string> cases[] = {
      {with("home", nullptr), "invalid_input: home is required"},
      {with("home", "relative/home"), ""},
      {with("model", " "), "invalid_input: model is required"},
      {with("apiKey", nullptr), "invalid_input: apiKey is required"},
      {with("apiKey", std::string(4097, 'k')), "invalid_key: Invalid API key"},
      {bad_key_and_models, "invalid_key: Invalid API key"},  // the key before the models
      {with("models", Json::array()), "invalid_model: Select between 1 and 128 models"},
      {with("models", Json::array({"B"})), "invalid_model: The default model must be included in models"},
  };
  for (const auto& [request, error] : cases) {
    auto answer = preview(request);
    ASSERT_FALSE(answer.ok()) << request.dump();
    if (!error.empty()) {
      EXPECT_EQ(answer.error(), error) << request.dump();
    }
  }
  // The upper limit itself is accepted: 4096 characters pass where 4097 were refused above.
  EXPECT_TRUE(preview(with("apiKey", std::string(4096, 'k'))).ok());
}

TEST_F(WorkBuddyPreview, ContentProblemsOfTheFileAreTheAnswer) {
  // Detection reports broken content as a warning, but a preview has to fail: without a parsed
  // document there is nothing to merge into, and the user's text would be lost.
  const std::pair<std::string, std::string> cases[] = {
      {"5", "invalid_config: WorkBuddy models.json must be an object or array"},
      {"{\"models\": [", "invalid_config: WorkBuddy models.json contains invalid JSON"},
      {"{\"models\": {\"id\": \"A\"}}", "invalid_config: WorkBuddy models must be an array"},
      {"\xFE\xFF", "invalid_config: WorkBuddy models.json must use UTF-8"},
  };
  for (const auto& [content, error] : cases) {
    write_file(file(), content);
    auto answer = preview(payload());
    ASSERT_FALSE(answer.ok()) << content;
    EXPECT_EQ(answer.error(), error);
  }
  // Empty-looking files are an empty object.
  for (const std::string content : {"", "\xEF\xBB\xBF \n", "null"}) {
    // The file exists this time, yet the planned text is the same as for a missing one.
    write_file(file(), content);
    EXPECT_EQ(planned(previewed(payload())), expected_text({"A", "B"}));
  }
}

TEST_F(WorkBuddyPreview, AFileThatIsNoRegularFileOrALinkIsRefused) {
  std::filesystem::create_directory(file());
  EXPECT_FALSE(preview(payload()).ok());
  // The directory has to go first, because the link is created under the same name.
  std::filesystem::remove(file());
  // The target holds a valid document, so the refusal can only come from the link itself.
  write_file(home() / "elsewhere.json", "[]");
  std::filesystem::create_symlink(home() / "elsewhere.json", file());
  auto answer = preview(payload());
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error().starts_with("unsafe_path: ")) << answer.error();
}

TEST_F(WorkBuddyPreview, TheWrittenFileIsAtMostFourMebibytes) {
  // A user setting sized so that the new text, final line feed included, is
  // exactly 4 MiB; one byte more is refused.
  const auto with_note = [this](std::size_t size) {
    write_file(file(), "{\"note\": \"" + std::string(size, 'n') + "\"}");
  };
  with_note(0);
  // Measures the output with an empty note. An "n" needs no escaping, so each one adds exactly one
  // byte, and a note of the limit minus `fixed` characters fills the text to the limit. The input
  // is laid out differently, so its own size would not do.
  const std::size_t fixed = expected_text({"A", "B"}).size();
  with_note(kMaxModelsTextBytes - fixed);
  EXPECT_EQ(planned(previewed(payload())).size(), kMaxModelsTextBytes);
  with_note(kMaxModelsTextBytes - fixed + 1);
  auto answer = preview(payload());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "invalid_config: WorkBuddy models.json exceeds 4 MiB");
}

TEST_F(WorkBuddyPreview, AFileHeldOpenByAnotherProcessIsRefusedOnlyWhenItWouldChange) {
  write_file(file(), "[]");
  // The shell opens the file on descriptor 3 and prints "open" after that, so the word means that
  // the hold is in place. exec then turns the shell into sleep, which inherits the descriptor and
  // keeps the file open.
  const auto agent = testing::HeldChild::shell("exec 3<\"$1\" && echo open && exec sleep 600", {file().string()});
  auto answer = preview(payload());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "agent_running: Target data files are open; close the owning app and retry");
  // The file now holds the merged result, so nothing would be written and the open handle does not
  // matter. Writing in place is essential: with a replaced file the child would hold the old one
  // and the test would prove nothing.
  write_file(file(), expected_text({"A", "B"}));  // same inode, still held
  EXPECT_TRUE(preview(payload()).ok());
}

}  // namespace
}  // namespace tavro::agents::workbuddy
