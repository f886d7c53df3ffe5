// Disconnect over backups made by hand, with the program's agent steps and the
// agents' detection scripted by the test: which backups count, their order, and
// when the loop stops.
#include "engine/disconnect.h"

#include <gtest/gtest.h>

#include <deque>

#include "agents/agent_ids.h"
#include "agents/program_agent_steps.h"
#include "core/clock.h"
#include "core/local_error.h"
#include "engine/home_lock.h"
#include "formats/agent_home.h"
#include "support/hand_made_backup.h"

namespace tavro::agents {
namespace {

using namespace engine;

using testing::HandMadeBackup;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const BackupRootSettings kRoots{testing::kTestIdentifier, testing::kTestPreviousIdentifier};
const std::string kChanged = "connection_changed: Refresh this Agent before disconnecting";

Json status(bool connected, Json incompatible = nullptr) {
  return Json{{"connected", connected}, {"incompatibleModel", std::move(incompatible)}};
}

class Disconnect : public ::testing::Test {
 protected:
  // A completed connection backup of `agent` made at `created_at` that wrote
  // `after` over `before` in settings.json of the home.
  std::unique_ptr<HandMadeBackup> backup(const std::string& agent, const std::string& created_at,
                                         const std::optional<std::string>& before, const std::string& after) {
    auto made = std::make_unique<HandMadeBackup>(tmp_, "connection", agent);
    made->manifest().created_at = created_at;
    made->add_file("settings.json", before, after);
    made->write();
    return made;
  }

  Json payload(const std::string& agent, const std::string& backup_id) const {
    return Json{{"agentId", agent}, {"backupId", backup_id}, {"home", home().string()}};
  }
  // The request's home is the payload's, validated; its detections are scripted.
  Result<Json> disconnect(const Json& request) {
    const engine::DisconnectReadings readings{
        [&request](std::string_view) { return formats::validate_data_dir(request); },
        [this, &request]() -> Result<Json> {
          detected_.push_back(request);
          if (answers_.empty()) return fail(std::string("test: no detection scripted"));
          Result<Json> answer = answers_.front();
          answers_.pop_front();
          return answer;
        }};
    return engine::disconnect_agent(context_, readings, request, data_dir());
  }
  std::vector<std::string> listed(const std::string& agent) const {
    auto ids = engine::agent_backups(steps_of_agents_, agent, home(), data_dir(), kRoots);
    EXPECT_TRUE(ids.ok()) << ids.error();
    return ids.ok() ? *ids : std::vector<std::string>{};
  }

  std::filesystem::path home() const { return std::filesystem::canonical(tmp_ / "home"); }
  std::filesystem::path data_dir() const {
    return std::filesystem::canonical(tmp_ / "data" / testing::kTestIdentifier);
  }

  TempDir tmp_;
  ManualClock clock_;
  ChangeEngine engine_{clock_};
  ProgramAgentSteps steps_of_agents_{"https://gateway.test", testing::kTestIdentifier};
  engine::EngineContext context_{engine_, kRoots, {}, steps_of_agents_};
  std::deque<Result<Json>> answers_;
  std::vector<Json> detected_;
};

TEST(ConnectionScope, TheCodexAgentsShareOneScope) {
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
      {"codex-cli", "codex"},
      {"codex-desktop", "codex"},
      {"claude-cli", "claude-cli"},
      {"claude-desktop", "claude-desktop"},
      {"kimi-code", "kimi-code"},
      {"workbuddy", "workbuddy"},
      {"deepseek-harness", "deepseek-harness"},
      {"codex", std::nullopt},
      {"Codex-CLI", std::nullopt},
      {"codex-cli ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [agent, scope] : cases) EXPECT_EQ(connection_scope(agent), scope) << agent;
}

TEST_F(Disconnect, OnlyRestorableConnectionBackupsOfTheScopeAndHomeAreListedNewestFirst) {
  const auto desktop = backup("codex-desktop", "2026-01-01T00:00:01+00:00", "{}", "a");
  const auto newest = backup("codex-cli", "2026-01-01T00:00:03+00:00", "{}", "b");
  newest->manifest().status = "applying";
  newest->write();
  const auto middle = backup("codex-cli", "2026-01-01T00:00:02.5+00:00", "{}", "c");
  middle->manifest().status = "restore_required";
  middle->write();
  const auto restored = backup("codex-cli", "2026-01-01T00:00:04+00:00", "{}", "d");
  restored->manifest().restored = true;
  restored->write();
  const auto marked = backup("codex-cli", "2026-01-01T00:00:04+00:00", "{}", "d");
  marked->manifest().status = "restored";
  marked->write();
  const auto rolled_back = backup("codex-cli", "2026-01-01T00:00:05+00:00", "{}", "e");
  rolled_back->manifest().status = "rolled_back";
  rolled_back->write();
  const auto history = std::make_unique<HandMadeBackup>(tmp_, "history", "codex-cli");
  history->write();
  const auto claude = backup("claude-cli", "2026-01-01T00:00:06+00:00", "{}", "f");
  const auto nobody = std::make_unique<HandMadeBackup>(tmp_, "connection", std::nullopt);
  nobody->write();
  const auto unknown = backup("codex", "2026-01-01T00:00:07+00:00", "{}", "g");
  auto other_home = std::make_unique<HandMadeBackup>(tmp_, "connection", "codex-cli");
  other_home->manifest().home = tmp_ / "other-home";
  other_home->write();

  const std::vector<std::string> codex = {newest->id(), middle->id(), desktop->id()};
  EXPECT_EQ(listed("codex-cli"), codex);
  EXPECT_EQ(listed("codex-desktop"), codex);
  EXPECT_EQ(listed("claude-cli"), std::vector<std::string>{claude->id()});
  EXPECT_TRUE(listed("claude-desktop").empty());
  // The home is compared component by component.
  EXPECT_EQ(*engine::agent_backups(steps_of_agents_, "codex-cli", home().string() + "/./", data_dir(), kRoots), codex);
  EXPECT_EQ(engine::agent_backups(steps_of_agents_, "codex", home(), data_dir(), kRoots).error(),
            "unsupported_agent: Unknown connection scope");
}

TEST_F(Disconnect, StopsOnceTheAgentNoLongerReadsAsConnected) {
  const auto older = backup("claude-cli", "2026-01-01T00:00:01+00:00", "original", "first");
  const auto newer = backup("claude-cli", "2026-01-01T00:00:02+00:00", "first", "second");
  answers_ = {status(false)};
  auto answer = disconnect(payload("claude-cli", newer->id()));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer,
            (Json{{"backupId", newer->id()}, {"restartRequired", true}, {"restored", true}, {"restoredCount", 1}}));
  EXPECT_EQ(read_file(home() / "settings.json"), "first");
  EXPECT_EQ(listed("claude-cli"), std::vector<std::string>{older->id()});
  // The detection was given the whole payload.
  ASSERT_EQ(detected_.size(), 1u);
  EXPECT_EQ(detected_[0], payload("claude-cli", newer->id()));
}

TEST_F(Disconnect, GoesOnWhileConnectedOrNamingAnIncompatibleModel) {
  for (const Json& still : {status(true), status(false, "gpt-4o")}) {
    const auto older = backup("claude-desktop", "2026-01-01T00:00:01+00:00", "original", "first");
    const auto newer = backup("claude-desktop", "2026-01-01T00:00:02+00:00", "first", "second");
    answers_ = {still};
    auto answer = disconnect(payload("claude-desktop", newer->id()));
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ((*answer)["restoredCount"], 2);
    EXPECT_EQ(read_file(home() / "settings.json"), "original");
    EXPECT_TRUE(listed("claude-desktop").empty());
    EXPECT_EQ(disconnect(payload("claude-desktop", newer->id())).error(), kChanged);
  }
}

TEST_F(Disconnect, ADetectionErrorIsTheAnswerAndWhatWasRestoredStaysRestored) {
  const auto older = backup("kimi-code", "2026-01-01T00:00:01+00:00", "original", "first");
  const auto newer = backup("kimi-code", "2026-01-01T00:00:02+00:00", "first", "second");
  answers_ = {Result<Json>(fail(std::string("invalid_config: unreadable")))};
  EXPECT_EQ(disconnect(payload("kimi-code", newer->id())).error(), "invalid_config: unreadable");
  EXPECT_EQ(read_file(home() / "settings.json"), "first");
  EXPECT_EQ(listed("kimi-code"), std::vector<std::string>{older->id()});
}

TEST_F(Disconnect, OnlyTheNewestRestorableBackupMayBeNamed) {
  const auto older = backup("claude-cli", "2026-01-01T00:00:01+00:00", "original", "first");
  const auto newer = backup("claude-cli", "2026-01-01T00:00:02+00:00", "first", "second");
  EXPECT_EQ(disconnect(payload("claude-cli", older->id())).error(), kChanged);
  EXPECT_EQ(disconnect(payload("claude-cli", "not-a-backup")).error(), kChanged);
  EXPECT_EQ(disconnect(payload("kimi-code", newer->id())).error(), kChanged);  // no backup of its own
  EXPECT_EQ(read_file(home() / "settings.json"), "second");
  EXPECT_EQ(listed("claude-cli"), (std::vector<std::string>{newer->id(), older->id()}));
  EXPECT_TRUE(detected_.empty());
}

TEST_F(Disconnect, PayloadAndLockErrors) {
  const auto made = backup("claude-cli", "2026-01-01T00:00:01+00:00", "original", "first");
  EXPECT_EQ(disconnect(Json{{"backupId", made->id()}, {"home", home().string()}}).error(),
            "invalid_input: agentId is required");
  EXPECT_EQ(disconnect(Json{{"agentId", " "}}).error(), "invalid_input: agentId is required");
  EXPECT_EQ(disconnect(Json{{"agentId", "claude-cli"}, {"backupId", 4}}).error(),
            "invalid_input: backupId is required");
  EXPECT_EQ(disconnect(Json{{"agentId", "claude-cli"}, {"backupId", made->id()}}).error(),
            "invalid_input: home is required");
  EXPECT_EQ(disconnect(payload("claude", made->id())).error(), "unsupported_agent: Unknown connection scope");
  {
    auto held = lock_home(home(), data_dir(), kRoots);
    ASSERT_TRUE(held.ok()) << held.error();
    EXPECT_EQ(local_error_code(disconnect(payload("claude-cli", made->id())).error()), "operation_busy");
  }
  try {
    auto guard = engine_.write_lock.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(disconnect(payload("claude-cli", made->id())).error(), "internal_error: Write lock");
  EXPECT_EQ(read_file(home() / "settings.json"), "first");
}

TEST_F(Disconnect, ConflictsAreReviewedOnlyWhenAskedForWithTheBooleanTrue) {
  const auto older = backup("claude-cli", "2026-01-01T00:00:01+00:00", "original", "first");
  const auto newer = backup("claude-cli", "2026-01-01T00:00:02+00:00", "first", "second");
  write_file(home() / "settings.json", "edited by the user");

  Json request = payload("claude-cli", newer->id());
  request["reviewConflicts"] = "true";
  EXPECT_EQ(disconnect(request).error(), "restore_conflict: Configuration differs from the applied backup");

  request["reviewConflicts"] = true;
  auto conflict = disconnect(request);
  ASSERT_TRUE(conflict.ok()) << conflict.error();
  EXPECT_EQ((*conflict)["restored"], false);
  EXPECT_EQ((*conflict)["conflict"]["backupId"], newer->id());
  EXPECT_EQ((*conflict)["conflict"]["files"], Json::array({"settings.json"}));
  EXPECT_EQ(read_file(home() / "settings.json"), "edited by the user");

  request["conflictToken"] = (*conflict)["conflict"]["token"];
  answers_ = {status(true)};
  auto confirmed = disconnect(request);
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  EXPECT_EQ((*confirmed)["restoredCount"], 2);
  EXPECT_EQ(read_file(home() / "settings.json"), "original");
  const std::filesystem::path snapshot = (*conflict)["conflict"]["snapshotPath"].get<std::string>();
  EXPECT_EQ(read_file(snapshot / "files" / "settings.json"), "edited by the user");
}

}  // namespace
}  // namespace tavro::agents
