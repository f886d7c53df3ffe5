// DeepSeek Harness connected and disconnected the way the page does it, through
// local_command on the program's own handler table with `dsh` installed as a
// fake: detect, preview, apply, detect again, agent_disconnect. The user's and
// the agent's later edits survive the disconnect; edits of what the connection
// wrote are a conflict until the user confirms it.
#include <gtest/gtest.h>

#include "dsh_fixture.h"
#include "support/local_command_harness.h"
#include "support/temp_dir.h"

namespace tavro::agents::dsh {
namespace {

using testing::directory_contents;
using testing::read_file;
using testing::write_file;
using Contents = std::map<std::string, std::string>;

class DshConnectDisconnect : public ::testing::Test {
 protected:
  DshConnectDisconnect() {
    harness_.installed().install_cli("dsh", "echo 'dsh 1.4.2'\n");
    std::filesystem::create_directories(harness_.user_home() / ".dsh");
    home_ = std::filesystem::canonical(harness_.user_home() / ".dsh");
  }

  std::filesystem::path at(const std::string& relative) const { return home_ / relative; }

  Json payload() const {
    return Json{{"agentId", "deepseek-harness"},
                {"home", home_.string()},
                {"model", "deepseek-v4"},
                {"models", {"deepseek-v4", "deepseek-r2"}},
                {"modelLabels", {{"deepseek-v4", "DeepSeek V4"}}},
                {"protocol", "openai-responses"},
                {"apiKey", "sk-dsh-live"}};
  }

  Json detect() {
    auto answer = harness_.local("detect", Json{{"agentId", "deepseek-harness"}, {"home", home_.string()}});
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : Json::object();
  }

  testing::LocalCommandHarness::Connection connect() {
    auto connection = harness_.connect(payload());
    EXPECT_TRUE(connection.ok()) << connection.error();
    if (!connection.ok()) return {};
    for (const auto& [path, bytes] : connection->planned) EXPECT_EQ(read_file(path), bytes) << path;
    return *connection;
  }

  Result<Json> disconnect(const Json& backup_id, Json extra = Json::object()) {
    Json request{{"agentId", "deepseek-harness"}, {"home", home_.string()}, {"backupId", backup_id}};
    request.update(extra);
    return harness_.local("agent_disconnect", request);
  }

  testing::LocalCommandHarness harness_;
  std::filesystem::path home_;
};

const std::string kWeb = testing::dsh_user_web_profile();
const std::string kUserEntry = "- id: notes\n  config:\n    text: hello\n";

TEST_F(DshConnectDisconnect, AConnectionIsUndoneToTheFilesAsTheyWere) {
  write_file(at("profiles/web/cordis.patch.yml"), kWeb);
  write_file(at("profiles/headless/cordis.patch.yml"), "- id: shell\n");
  write_file(at(".credentials.yaml"), "# keys\nversion: 1\nrefs:\n  OTHER: sk-other\n");
  write_file(at("cordis.patch.yml"), "- id: theme\n");
  const Contents original = directory_contents(home_);

  Json status = detect();
  EXPECT_EQ(status["connected"], false);
  EXPECT_EQ(status["restoreBackupId"], nullptr);
  EXPECT_EQ(status["installPath"], (harness_.installed().bin() / "dsh").string());
  EXPECT_EQ(status["version"], "1.4.2");

  const auto connection = connect();
  EXPECT_EQ(connection.planned.size(), 4u);  // web, desktop, headless, credentials
  EXPECT_EQ(connection.preview["warnings"], Json::array());
  status = detect();
  EXPECT_EQ(status["connected"], true);
  EXPECT_EQ(status["configuredModel"], "deepseek-v4");
  EXPECT_EQ(status["configuredModelLabel"], "DeepSeek V4");
  EXPECT_EQ(status["configuredProtocol"], "openai-responses");
  EXPECT_EQ(status["restoreBackupId"], connection.apply["backupId"]);

  auto answer = disconnect(status["restoreBackupId"]);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, (Json{{"backupId", connection.apply["backupId"]},
                           {"restartRequired", true},
                           {"restored", true},
                           {"restoredCount", 1}}));
  EXPECT_EQ(directory_contents(home_), original);  // no lock file left behind either
  status = detect();
  EXPECT_EQ(status["connected"], false);
  EXPECT_EQ(status["restoreBackupId"], nullptr);
}

TEST_F(DshConnectDisconnect, AnIntegerBeyondSixtyFourBitsStaysAsWrittenAndTheProfileConnects) {
  const std::string wide = "- id: counters\n  config:\n    seed: 123456789012345678901234567890\n";
  write_file(at("profiles/web/cordis.patch.yml"), kWeb + wide);
  const Contents original = directory_contents(home_);

  const auto connection = connect();
  EXPECT_NE(read_file(at("profiles/web/cordis.patch.yml")).find(wide), std::string::npos);
  EXPECT_EQ(detect()["connected"], true);
  ASSERT_TRUE(disconnect(connection.apply["backupId"]).ok());
  EXPECT_EQ(directory_contents(home_), original);
}

TEST_F(DshConnectDisconnect, LaterEditsOfTheUserAndTheAgentSurviveTheDisconnect) {
  const std::string web = testing::dsh_user_web_profile_uncommented();  // no comment: merged files lose none
  write_file(at("profiles/web/cordis.patch.yml"), web);
  const auto connection = connect();

  write_file(at("profiles/web/cordis.patch.yml"), read_file(at("profiles/web/cordis.patch.yml")) + kUserEntry);
  std::string credentials = read_file(at(".credentials.yaml"));
  credentials.replace(credentials.find("  TAVRO_DSH_API_KEY"), 0, "  AGENT_ADDED: sk-agent\n");
  write_file(at(".credentials.yaml"), credentials);

  auto answer = disconnect(connection.apply["backupId"]);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(read_file(at("profiles/web/cordis.patch.yml")), web + kUserEntry);
  EXPECT_FALSE(std::filesystem::exists(at("profiles/desktop/cordis.patch.yml")));
  EXPECT_EQ(read_file(at(".credentials.yaml")), "version: 1\nrefs:\n  AGENT_ADDED: sk-agent\nrecords: {}\n");
  EXPECT_EQ(detect()["connected"], false);
}

TEST_F(DshConnectDisconnect, AnEditOfTheManagedProviderIsAConflictUntilConfirmed) {
  write_file(at("profiles/web/cordis.patch.yml"), kWeb);
  const Contents original = directory_contents(home_);
  const auto connection = connect();
  std::string edited = read_file(at("profiles/web/cordis.patch.yml"));
  edited.replace(edited.find("displayName: Tavro"), 18, "displayName: Gateway");
  write_file(at("profiles/web/cordis.patch.yml"), edited);
  const Json backup_id = connection.apply["backupId"];

  EXPECT_EQ(disconnect(backup_id).error(), "restore_conflict: Harness profile changed after connection");
  auto conflict = disconnect(backup_id, {{"reviewConflicts", true}});
  ASSERT_TRUE(conflict.ok()) << conflict.error();
  EXPECT_EQ((*conflict)["restored"], false);
  EXPECT_EQ((*conflict)["conflict"]["files"], Json::array({"profiles/web/cordis.patch.yml"}));
  EXPECT_EQ(read_file(at("profiles/web/cordis.patch.yml")), edited);

  auto confirmed =
      disconnect(backup_id, {{"reviewConflicts", true}, {"conflictToken", (*conflict)["conflict"]["token"]}});
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  EXPECT_EQ((*confirmed)["restoredCount"], 1);
  EXPECT_EQ(directory_contents(home_), original);
  const std::filesystem::path snapshot = (*conflict)["conflict"]["snapshotPath"].get<std::string>();
  EXPECT_EQ(read_file(snapshot / "files" / "profiles" / "web" / "cordis.patch.yml"), edited);
}

TEST_F(DshConnectDisconnect, APreviewNeedsDeepSeekHarnessInstalled) {
  std::filesystem::remove(harness_.installed().bin() / "dsh");
  EXPECT_EQ(harness_.local("connection_preview", payload()).error(),
            "agent_not_found: Install the CLI before connecting");
  harness_.installed().install_desktop("deepseek-harness");
  auto preview = harness_.local("connection_preview", payload());
  ASSERT_TRUE(preview.ok()) << preview.error();
  EXPECT_EQ((*preview)["agentId"], "deepseek-harness");
}

}  // namespace
}  // namespace tavro::agents::dsh
