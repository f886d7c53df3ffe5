#include "agents/workbuddy/workbuddy_restore.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "agents/program_agent_steps.h"
#include "core/clock.h"
#include "core/ids.h"
#include "engine/backup_access.h"
#include "engine/backup_creation.h"
#include "engine/restore_engine.h"
#include "support/hand_made_backup.h"
#include "support/temp_dir.h"

namespace tavro::agents::workbuddy {
namespace {

using engine::MergeOutcome;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr const char* kOrigin = "https://gateway.test";
const WorkBuddyOwner kOwner = workbuddy_owner(kOrigin, testing::kTestIdentifier);
const std::string kUrl = "https://gateway.test/v1/chat/completions";
const std::string kConflict = "restore_conflict: WorkBuddy model settings changed after connection";

Json managed(const std::string& id, const std::string& key = "sk-live") {
  return Json{{"apiKey", key},   {"id", id},
              {"name", "Tavro"}, {"tavroConnectProviderId", testing::kTestIdentifier},
              {"url", kUrl},     {"vendor", "Tavro"}};
}

std::string text_of(const Json& document) { return *workbuddy_models_text(document); }

using testing::permissions_of;

// What a connection to `ids` writes over `previous`.
std::string applied_over(const std::optional<std::string>& previous, const std::vector<std::string>& ids,
                         const std::string& key = "sk-live") {
  Json document = *parse_workbuddy_models(previous);
  EXPECT_TRUE(merge_workbuddy_models(document, ids, key, kOwner).ok());
  return text_of(document);
}

// One connection: the file before it, what the apply wrote, and the backup
// directory that holds the applied snapshot.
class WorkBuddyRestore : public ::testing::Test {
 protected:
  void connect(const std::optional<std::string>& previous, const std::vector<std::string>& ids) {
    previous_ = previous;
    applied_ = applied_over(previous, ids);
    write_file(snapshot(), applied_);
  }
  std::filesystem::path snapshot() const { return backup_dir_ / kWorkBuddyAppliedName; }
  Json applied() const { return Json::parse(applied_); }

  Result<MergeOutcome> restore(const std::string& current) const {
    return restore_workbuddy_models(backup_dir_.path(), previous_, current, sha256_hex(applied_), kOwner);
  }
  Result<MergeOutcome> restore(const Json& current) const { return restore(current.dump(1)); }

  bool restores_backup_copy(const Json& current) const {
    auto outcome = restore(current);
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    return outcome.ok() && outcome->kind == MergeOutcome::Kind::RestoreBackupCopy;
  }
  std::string replacement(const Json& current) const {
    auto outcome = restore(current);
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    if (!outcome.ok()) return {};
    EXPECT_EQ(outcome->kind, MergeOutcome::Kind::Replace);
    return outcome->replacement;
  }
  std::string error_of(const Json& current) const {
    auto outcome = restore(current);
    return outcome.ok() ? "no error" : outcome.error();
  }

  TempDir backup_dir_;
  std::optional<std::string> previous_;
  std::string applied_;
};

TEST_F(WorkBuddyRestore, WhatTheConnectionWroteOrOnlyItsFormattingGoesBackToTheCopy) {
  connect(R"({"models": [{"id": "X"}]})", {"A"});
  EXPECT_TRUE(restores_backup_copy(applied()));  // dumped in another layout
  auto exact = restore(applied_);
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->kind, MergeOutcome::Kind::RestoreBackupCopy);
  // The user already took the connection out by hand.
  EXPECT_TRUE(restores_backup_copy(Json::parse(*previous_)));
}

TEST_F(WorkBuddyRestore, ChangedCapabilitiesOrARemovedMarkAreNoConflict) {
  connect(R"({"models": [{"id": "X"}]})", {"A", "B"});
  Json current = applied();
  current["models"][1]["contextWindow"] = 64000;
  current["models"][1]["supportsToolCall"] = false;
  current["models"][2].erase("tavroConnectProviderId");
  EXPECT_TRUE(restores_backup_copy(current));
}

TEST_F(WorkBuddyRestore, AUsersOwnLaterEntryIsKeptAndTheEarlierEntriesComeBackInPlace) {
  connect(
      R"({"theme": "dark", "models": [{"id": "X"}, {"id": "A", "contextWindow": 1000, "note": "mine"}, {"id": "Z"}]})",
      {"A", "B"});
  Json current = applied();
  current["models"].push_back(Json{{"id", "Y"}, {"url", "https://y.test"}});
  current["locale"] = "en";
  EXPECT_EQ(replacement(current), text_of(Json::parse(R"({"locale": "en", "theme": "dark", "models": [
                {"id": "X"}, {"id": "A", "contextWindow": 1000, "note": "mine"}, {"id": "Z"},
                {"id": "Y", "url": "https://y.test"}]})")));
}

TEST_F(WorkBuddyRestore, EditsOfTheConnectionsEntriesAreConflicts) {
  connect(R"({"models": [{"id": "X"}, {"id": "A", "note": "mine"}]})", {"A", "B"});
  const auto edited = [this](const std::function<void(Json&)>& edit) {
    Json current = applied();
    edit(current);
    return current;
  };
  const std::pair<std::string, Json> cases[] = {
      {"a changed key", edited([](Json& c) { c["models"][1]["apiKey"] = "sk-other"; })},
      {"a changed url", edited([](Json& c) { c["models"][2]["url"] = "https://elsewhere.test"; })},
      {"a key added", edited([](Json& c) { c["models"][2]["temperature"] = 1; })},
      {"a second entry of the model", edited([](Json& c) { c["models"].push_back(managed("B")); })},
      {"deleted where the file had the user's entry", edited([](Json& c) { c["models"].erase(1); })},
      {"the mark changed", edited([](Json& c) { c["models"][1]["tavroConnectProviderId"] = "ai.other"; })},
      {"not JSON", Json("{")},
      {"models of the wrong type", Json{{"models", Json{{"id", "A"}}}}},
      {"neither object nor array", Json(5)},
  };
  for (const auto& [name, current] : cases) {
    const std::string text = current.is_string() ? current.get<std::string>() : current.dump();
    auto outcome = restore(text);
    ASSERT_FALSE(outcome.ok()) << name;
    EXPECT_EQ(outcome.error(), kConflict) << name;
  }
}

TEST_F(WorkBuddyRestore, AConnectedModelTheFileDidNotHaveBeforeMayBeDeleted) {
  connect(R"({"models": [{"id": "X"}]})", {"A", "B"});
  Json current = applied();
  current["models"].erase(2);
  EXPECT_TRUE(restores_backup_copy(current));
}

TEST_F(WorkBuddyRestore, WithoutAnEarlierFileTheCleanedFileIsRemovedOrKeptWithTheUsersPart) {
  connect(std::nullopt, {"A"});
  Json current = applied();
  current["models"][0]["maxOutputTokens"] = 4096;
  EXPECT_TRUE(restores_backup_copy(current));                      // {} again: the engine deletes the file
  EXPECT_TRUE(restores_backup_copy(Json::array({managed("A")})));  // rewritten as an array
  current["models"].push_back(Json{{"id", "mine"}});
  EXPECT_EQ(replacement(current), text_of(Json{{"models", Json::array({Json{{"id", "mine"}}})}}));
}

TEST_F(WorkBuddyRestore, AnEmptiedListMirrorsTheEarlierFile) {
  // Each earlier file had no entry; once the connection's entry is out, `models` is
  // as it was there (absent, null or empty) and the user's later key stays.
  const std::pair<std::string, Json> cases[] = {
      {R"({"k": 1})", Json{{"k", 1}, {"z", 2}}},
      {R"({"k": 1, "models": null})", Json{{"k", 1}, {"models", nullptr}, {"z", 2}}},
      {R"({"k": 1, "models": []})", Json{{"k", 1}, {"models", Json::array()}, {"z", 2}}},
  };
  for (const auto& [before, expected] : cases) {
    connect(before, {"A"});
    Json current = applied();
    current["z"] = 2;
    EXPECT_EQ(replacement(current), text_of(expected)) << before;
  }
}

TEST_F(WorkBuddyRestore, AvailableModelsGoesBackKeepingTheUsersLaterIds) {
  connect(R"({"availableModels": ["X"], "models": [{"id": "X"}]})", {"A"});
  ASSERT_EQ(applied()["availableModels"], Json::array({"X", "A"}));
  Json current = applied();
  current["models"][1]["contextWindow"] = 1;
  EXPECT_TRUE(restores_backup_copy(current));  // untouched list: back exactly
  current["availableModels"].push_back("Y");
  EXPECT_EQ(replacement(current), text_of(Json::parse(R"({"availableModels": ["X", "Y"], "models": [{"id": "X"}]})")));
}

TEST_F(WorkBuddyRestore, AModelAnEarlierConnectionListedComesBackToItsPlaces) {
  // The file before this connection came from an earlier one, to O.
  const std::string earlier = applied_over(R"({"availableModels": ["X"], "models": [{"id": "X"}]})", {"O"});
  connect(earlier, {"A"});
  ASSERT_EQ(applied()["availableModels"], Json::array({"X", "A"}));
  Json current = applied();
  current["availableModels"].push_back("Y");
  EXPECT_EQ(replacement(current), text_of(Json{{"availableModels", Json::array({"X", "O", "Y"})},
                                               {"models", Json::array({Json{{"id", "X"}}, managed("O")})}}));
}

TEST(WorkBuddyAvailableModels, MergeCases) {
  struct Case {
    const char* name;
    Json previous, applied, current, expected;
  };
  const Json absent = nullptr;  // no availableModels key
  const auto with = [](Json list) {
    Json document = Json::object();
    if (!list.is_null()) document["availableModels"] = std::move(list);
    return document;
  };
  const Case cases[] = {
      {"untouched by the connection", with({"X"}), with({"X"}), with({"Q"}), with({"Q"})},
      {"both absent", with(absent), with(absent), with({"Q"}), with({"Q"})},
      {"as the connection left it", with({"X", "O"}), with({"X", "A"}), with({"X", "A"}), with({"X", "O"})},
      {"emptied by the user", with({"X"}), with({"X", "A"}), with(Json::array()), with(Json::array())},
      {"no longer an array", with({"X"}), with({"X", "A"}), with("all"), with("all")},
      {"removed by the user", with({"X"}), with({"X", "A"}), with(absent), with(absent)},
      {"reordered with a new id", with({"X", "O", "W"}), with({"X", "W", "A"}), with({"A", "Y", "W", "X"}),
       with({"Y", "O", "W", "X"})},
  };
  for (const auto& c : cases) {
    Json current = c.current;
    merge_available_models(c.previous, c.applied, current);
    EXPECT_EQ(current, c.expected) << c.name;
  }
}

TEST_F(WorkBuddyRestore, ATamperedSnapshotIsACorruptBackup) {
  connect(R"({"models": []})", {"A"});
  write_file(snapshot(), applied_ + " ");
  Json current = applied();
  current["models"].push_back(Json{{"id", "mine"}});
  EXPECT_EQ(error_of(current), "backup_corrupt: WorkBuddy applied snapshot hash mismatch");
}

TEST_F(WorkBuddyRestore, AMissingSnapshotIsRebuiltAndKeptPrivately) {
  connect(R"({"models": [{"id": "X"}]})", {"A", "B"});
  std::filesystem::remove(snapshot());
  Json current = applied();
  current["models"].push_back(Json{{"id", "mine"}});
  const std::string expected = text_of(Json{{"models", Json::array({Json{{"id", "X"}}, Json{{"id", "mine"}}})}});
  EXPECT_EQ(replacement(current), expected);
  EXPECT_EQ(read_file(snapshot()), applied_);
  EXPECT_EQ(permissions_of(snapshot()), 0600u);

  // Without the marks the entries named Tavro rebuild it.
  std::filesystem::remove(snapshot());
  for (auto& entry : current["models"]) entry.erase("tavroConnectProviderId");
  EXPECT_EQ(replacement(current), expected);
  EXPECT_EQ(read_file(snapshot()), applied_);
}

TEST_F(WorkBuddyRestore, ASnapshotThatCannotBeRebuiltIsAConflictAndNothingIsWritten) {
  connect(R"({"models": [{"id": "X"}]})", {"A", "B"});
  std::filesystem::remove(snapshot());
  Json current = applied();
  for (auto& entry : current["models"]) {
    if (entry.contains("apiKey")) entry["apiKey"] = "sk-other";
  }
  EXPECT_EQ(error_of(current), kConflict);
  current = Json{{"models", Json::array({Json{{"id", "X"}}, Json{{"id", "mine"}}})}};  // no program entry left
  EXPECT_EQ(error_of(current), kConflict);
  EXPECT_FALSE(std::filesystem::exists(snapshot()));
}

TEST_F(WorkBuddyRestore, AnUnreadablePreviousOrAppliedContentIsTheAnswer) {
  connect(R"({"models": []})", {"A"});
  previous_ = "5";
  EXPECT_EQ(error_of(applied()), "invalid_config: WorkBuddy models.json must be an object or array");
  previous_ = R"({"models": {}})";
  Json current = applied();
  current["models"].push_back(Json{{"id", "mine"}});
  EXPECT_EQ(error_of(current), "invalid_config: WorkBuddy models must be an array");
}

// The step under the restore engine: a connection_restore of a WorkBuddy backup
// whose models.json changed after the apply.
class WorkBuddyRestoreCommand : public ::testing::Test {
 protected:
  void connect(const std::optional<std::string>& previous, const std::vector<std::string>& ids) {
    applied_ = applied_over(previous, ids);
    if (previous) write_file(file(), *previous);
    backup_.add_file("models.json", previous, applied_);
    write_file(backup_.dir() / kWorkBuddyAppliedName, applied_);
    backup_.write();
  }
  std::filesystem::path file() const { return backup_.home() / "models.json"; }
  Json applied() const { return Json::parse(applied_); }
  Result<Json> restore() { return engine::restore_backup_command(context_, backup_.id(), backup_.data_dir()); }

  TempDir tmp_;
  testing::HandMadeBackup backup_{tmp_, "connection", "workbuddy"};
  ManualClock clock_;
  engine::ChangeEngine engine_{clock_};
  ProgramAgentSteps steps_{kOrigin, testing::kTestIdentifier};
  engine::EngineContext context_{engine_, {testing::kTestIdentifier, testing::kTestPreviousIdentifier}, {}, steps_};
  std::string applied_;
};

TEST_F(WorkBuddyRestoreCommand, TheEarlierFileComesBackByteForByteWhenOnlyCapabilitiesChanged) {
  const std::string users = "{ \"models\" : [ {\"id\":\"X\"} ],\n\t\"theme\":\"dark\" }";
  connect(users, {"A"});
  Json current = applied();
  current["models"][1]["contextWindow"] = 200000;
  write_file(file(), current.dump());
  auto answer = restore();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(read_file(file()), users);
}

TEST_F(WorkBuddyRestoreCommand, AnUntouchedFileComesBackByteForByte) {
  const std::string users = "[{\"id\":\"X\"}]";
  connect(users, {"A"});
  ASSERT_TRUE(restore().ok());
  EXPECT_EQ(read_file(file()), users);
}

TEST_F(WorkBuddyRestoreCommand, AUserEntryAddedSinceIsKeptInTheReplacement) {
  connect(R"({"models": [{"id": "X"}]})", {"A"});
  Json current = applied();
  current["models"].push_back(Json{{"id", "mine"}});
  write_file(file(), current.dump());
  ::chmod(file().c_str(), 0640);
  auto answer = restore();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(read_file(file()),
            "{\n  \"models\": [\n    {\n      \"id\": \"X\"\n    },\n    {\n      \"id\": \"mine\"\n"
            "    }\n  ]\n}\n");
  EXPECT_EQ(permissions_of(file()), 0640u);
  EXPECT_EQ(engine::read_manifest(backup_.id(), backup_.dir())->status, "restored");
}

TEST_F(WorkBuddyRestoreCommand, ANewFileWhoseUserPartIsGoneIsRemoved) {
  connect(std::nullopt, {"A"});
  Json current = applied();
  current["models"][0]["supportsImages"] = true;
  write_file(file(), current.dump());
  ASSERT_TRUE(restore().ok());
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(WorkBuddyRestoreCommand, AChangedEntryOfTheConnectionIsAConflictAndNothingIsWritten) {
  connect(R"({"models": [{"id": "X"}]})", {"A"});
  Json current = applied();
  current["models"][1]["apiKey"] = "sk-other";
  write_file(file(), current.dump());
  EXPECT_EQ(restore().error(), kConflict);
  EXPECT_EQ(read_file(file()), current.dump());

  // Under review the user is shown the file and may confirm the backup copy.
  auto opened = engine::open_backup(backup_.id(), backup_.data_dir(), context_.roots);
  ASSERT_TRUE(opened.ok());
  auto review = engine::prepare_restore(context_, opened->directory, opened->manifest, {true, std::nullopt});
  ASSERT_TRUE(review.ok()) << review.error();
  ASSERT_TRUE(std::holds_alternative<engine::RestoreConflict>(*review));
}

TEST_F(WorkBuddyRestoreCommand, ATamperedSnapshotIsACorruptBackup) {
  connect(R"({"models": [{"id": "X"}]})", {"A"});
  write_file(backup_.dir() / kWorkBuddyAppliedName, "[]\n");
  Json current = applied();
  current["models"].push_back(Json{{"id", "mine"}});
  write_file(file(), current.dump());
  EXPECT_EQ(restore().error(), "backup_corrupt: WorkBuddy applied snapshot hash mismatch");
  EXPECT_EQ(read_file(file()), current.dump());
}

TEST_F(WorkBuddyRestoreCommand, OnlyModelsJsonInTheHomeOfAWorkBuddyBackupIsTheStepsFile) {
  connect(R"({"models": [{"id": "X"}]})", {"A"});
  const engine::BackupEntry& entry = backup_.manifest().files[0];
  const std::string content = "{}";
  const OptionalHash hash = sha256_hex(content);
  EXPECT_TRUE(is_workbuddy_models_target({backup_.dir(), backup_.manifest(), entry, hash, content}));
  engine::Manifest other = backup_.manifest();
  other.agent_id = "claude-desktop";
  EXPECT_FALSE(is_workbuddy_models_target({backup_.dir(), other, entry, hash, content}));
  engine::BackupEntry elsewhere = entry;
  elsewhere.path = backup_.home() / "sub" / "models.json";
  EXPECT_FALSE(is_workbuddy_models_target({backup_.dir(), backup_.manifest(), elsewhere, hash, content}));
}

}  // namespace
}  // namespace tavro::agents::workbuddy
