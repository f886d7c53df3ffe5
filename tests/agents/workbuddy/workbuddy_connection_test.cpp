// A WorkBuddy connection through the page's local_command on the program's own
// handler table: previewed, applied to the real models.json, detected as
// connected, then restored or disconnected after the user changed the file.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "agents/workbuddy/workbuddy_models.h"
#include "agents/workbuddy/workbuddy_restore.h"
#include "support/local_command_harness.h"
#include "support/program_handlers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::agents::workbuddy {
namespace {

using testing::read_file;
using testing::write_file;

using testing::permissions_of;

// The entry that a connection writes for one model. The apiKey has to match the one that connect()
// sends, because the tests compare entries and whole files with it.
Json managed(const std::string& id) {
  return Json{{"apiKey", "sk-live"},
              {"id", id},
              {"name", "Tavro"},
              {"tavroConnectProviderId", testing::kTestAppIdentifier},
              {"url", std::string(testing::kTestGatewayOrigin) + "/v1/chat/completions"},
              {"vendor", "Tavro"}};
}

// Sends operations through LocalCommandHarness, so a test covers the command entry, the handler
// table and real files under the harness's user home. A test writes models.json or leaves it out,
// calls connect(), edits the file as a user would, and then restores or disconnects.
class WorkBuddyConnection : public ::testing::Test {
 protected:
  WorkBuddyConnection() {
    // A value inherited from the shell that runs the tests could name another configuration folder
    // than the home() used here.
    env_.unset("WORKBUDDY_CONFIG_DIR");
    // WorkBuddy is installed in a program folder, so a connection passes the
    // check that the agent is installed.
    install_path_ = harness_.installed().install_desktop("workbuddy");
    // Only the folder is created. Whether models.json exists before the connection is up to each
    // test.
    std::filesystem::create_directories(home());
  }

  // The default home of WorkBuddy under the user home, which local_command fills in.
  std::filesystem::path home() const { return harness_.user_home() / ".workbuddy"; }
  std::filesystem::path file() const { return home() / "models.json"; }

  // Takes the payload by value, since it adds the agentId that the tests leave out.
  Result<Json> local(const std::string& operation, Json payload) {
    payload["agentId"] = "workbuddy";
    return harness_.local(operation, payload);
  }
  // For calls that are expected to succeed. A failure is recorded with its error text and gives a
  // null Json, on which a later at() throws, so the test does not run on with made-up values.
  Json ok(const std::string& operation, Json payload) {
    auto answer = local(operation, std::move(payload));
    EXPECT_TRUE(answer.ok()) << operation << ": " << answer.error();
    return answer.ok() ? *answer : Json();
  }

  // Previews and applies a connection to the models; answers the backup id.
  std::string connect(const Json& models = {"A", "B"}) {
    const Json preview =
        ok("connection_preview", Json{{"model", models[0]}, {"models", models}, {"apiKey", "sk-live"}});
    // The preview must report exactly one changed file, so connect() does not suit a connection
    // that is already in place.
    EXPECT_EQ(preview.at("stats").at("changedFiles"), 1);
    const Json applied = ok("connection_apply", Json{{"planId", preview.at("planId")}});
    // A cancel that comes after the apply must still be answered without an error. What it answers
    // is not looked at.
    ok("connection_cancel", Json{{"planId", preview.at("planId")}});
    return applied.at("backupId").get<std::string>();
  }
  std::filesystem::path backup_dir(const std::string& id) const { return harness_.data_dir() / "native-backups" / id; }

  testing::ScopedEnv env_;
  testing::LocalCommandHarness harness_;
  // Refers into harness_, so it has to be declared after it.
  testing::ProgramTable& program_ = harness_.program();
  std::filesystem::path install_path_;
};

// These numbers would not survive conversion to ordinary numeric types: 30 digits exceed 64 bits,
// -0 loses its sign as an integer, and 0.90 would be printed as 0.9. Nothing is edited after the
// apply, so the restore must return the user's text byte for byte, including its single-line
// layout.
TEST_F(WorkBuddyConnection, TheUsersNumbersAreWrittenBackWithTheirOwnDigits) {
  const std::string users =
      R"({"models": [{"id": "X", "maxTokens": 123456789012345678901234567890, "temperature": -0, "topP": 0.90}]})";
  write_file(file(), users);
  const std::string backup_id = connect();
  const std::string written = read_file(file());
  for (const char* kept : {"\"maxTokens\": 123456789012345678901234567890", "\"temperature\": -0", "\"topP\": 0.90"}) {
    EXPECT_NE(written.find(kept), std::string::npos) << kept << " in\n" << written;
  }
  ok("connection_restore", Json{{"backupId", backup_id}});
  EXPECT_EQ(read_file(file()), users);
}

// The user already has an entry for A, so the connection merges its keys into it and keeps
// contextWindow; B is new and goes to the end. The order afterwards is X, A, B.
TEST_F(WorkBuddyConnection, ConnectedThenRestoredKeepingTheUsersLaterEntry) {
  const std::string users = R"({"models": [{"id": "X", "apiKey": "sk-user"}, {"id": "A", "contextWindow": 1000}]})";
  write_file(file(), users);
  ::chmod(file().c_str(), 0644);

  const std::string backup_id = connect();
  Json expected = Json::parse(R"({"models": [{"id": "X", "apiKey": "sk-user"}]})");
  Json managed_a = managed("A");
  managed_a["contextWindow"] = 1000;
  expected["models"].push_back(managed_a);
  expected["models"].push_back(managed("B"));
  const std::string written = read_file(file());
  EXPECT_EQ(written, *to_pretty_json(expected) + "\n");
  EXPECT_EQ(permissions_of(file()), 0600u);  // it holds the key now, so it is the owner's alone
  const auto snapshot = backup_dir(backup_id) / kWorkBuddyAppliedName;
  EXPECT_EQ(read_file(snapshot), written);
  EXPECT_EQ(permissions_of(snapshot), 0600u);

  const Json status = ok("detect", Json::object());
  EXPECT_EQ(status.at("connected"), true);
  // The first of the connected models, which connect() sends as "model".
  EXPECT_EQ(status.at("configuredModel"), "A");
  EXPECT_EQ(status.at("home"), home().string());

  // The user adds a model of their own and changes a capability of a connected one.
  Json edited = Json::parse(written);
  edited["models"].push_back(Json{{"id", "Y"}, {"apiKey", "sk-y"}});
  // Index 2 is B. A capability changed on a connected entry does not count as a conflict, and B
  // still goes away with the restore.
  edited["models"][2]["supportsImages"] = true;
  // Written in compact form, so the restore has to recognise its entries by content and not by the
  // bytes of the file.
  write_file(file(), edited.dump());

  const Json restored = ok("connection_restore", Json{{"backupId", backup_id}});
  EXPECT_EQ(restored.at("restored"), true);
  // A is back to the user's two keys, B is gone, and Y stays. The backup copy alone could not give
  // this result, as it knows nothing of Y.
  EXPECT_EQ(
      read_file(file()),
      *to_pretty_json(Json::parse(R"({"models": [{"id": "X", "apiKey": "sk-user"}, {"id": "A", "contextWindow": 1000},
                                                       {"id": "Y", "apiKey": "sk-y"}]})")) +
          "\n");
  EXPECT_EQ(ok("detect", Json::object()).at("connected"), false);
}

// There was no models.json before the connection, so the restore removes the file rather than
// leaving an empty list behind.
TEST_F(WorkBuddyConnection, ANewFileIsPrivateAndGoesAwayOnRestore) {
  const std::string backup_id = connect();
  EXPECT_EQ(permissions_of(file()), 0600u);
  EXPECT_EQ(Json::parse(read_file(file())), (Json{{"models", Json::array({managed("A"), managed("B")})}}));

  // A second preview of the same connection changes nothing, and its apply says so.
  const Json again = ok("connection_preview", Json{{"model", "A"}, {"models", {"A", "B"}}, {"apiKey", "sk-live"}});
  EXPECT_EQ(again.at("changes"), Json::array());
  EXPECT_EQ(local("connection_apply", Json{{"planId", again.at("planId")}}).error(),
            "empty_import: No changes to apply");

  ok("connection_restore", Json{{"backupId", backup_id}});
  EXPECT_FALSE(std::filesystem::exists(file()));
}

// The file may also be a bare array, in which case the connected entry is edited[0] itself. A
// changed url, unlike a changed capability, counts as a conflict, and the refused restore leaves
// the file as the user wrote it.
TEST_F(WorkBuddyConnection, AnEditedConnectionEntryRefusesTheRestore) {
  write_file(file(), "[]");
  const std::string backup_id = connect();
  Json edited = Json::parse(read_file(file()));
  edited[0]["url"] = "https://elsewhere.test/v1/chat/completions";
  write_file(file(), edited.dump());
  EXPECT_EQ(local("connection_restore", Json{{"backupId", backup_id}}).error(),
            "restore_conflict: WorkBuddy model settings changed after connection");
  EXPECT_EQ(read_file(file()), edited.dump());
}

TEST_F(WorkBuddyConnection, LaunchDiagnoseAndDownloadOfAnInstalledWorkBuddy) {
  const auto exe = install_path_;
  const Json launched = ok("agent_launch", Json::object());
  EXPECT_EQ(launched, (Json{{"agentId", "workbuddy"}, {"installPath", exe.string()}, {"launched", true}}));
  const Json page = ok("agent_download", Json::object());
  EXPECT_EQ(page, (Json{{"agentId", "workbuddy"}, {"opened", true}, {"url", testing::kTestWorkBuddyDownloadPage}}));
  // One launch and one download so far: the launch went to the program found at installation and
  // opened no terminal.
  EXPECT_EQ(program_.applications.started(), std::vector<std::string>{exe.string()});
  EXPECT_EQ(program_.opener.opened(), std::vector<std::string>{testing::kTestWorkBuddyDownloadPage});
  EXPECT_EQ(program_.terminal.opened(), 0);

  const Json report = ok("agent_diagnose", Json::object());
  EXPECT_EQ(report.at("ok"), false);  // installed, but no models.json yet
  EXPECT_EQ(report.at("checks")[0].at("ok"), true);
  EXPECT_EQ(report.at("checks")[1].at("ok"), false);
  connect();
  EXPECT_EQ(ok("agent_diagnose", Json::object()).at("ok"), true);

  // models.json is still in place at this point, so a configuration without the program does not
  // pass for an installation.
  std::filesystem::remove(exe);
  EXPECT_EQ(local("agent_launch", Json::object()).error(), "agent_not_found: WorkBuddy is not installed");
  EXPECT_EQ(local("connection_preview", Json{{"model", "A"}, {"apiKey", "sk-live"}}).error(),
            "agent_not_found: Install workbuddy before connecting");
}

// The second connection offers B alone and replaces the first, so availableModels shrinks to X and
// B. Both backups exist at that point, and one disconnect has to undo them both.
TEST_F(WorkBuddyConnection, DisconnectUndoesTwoConnectionsNewestFirstKeepingTheUsersEntry) {
  const std::string users = R"({"availableModels": ["X"], "models": [{"id": "X"}]})";
  write_file(file(), users);
  const std::string first = connect({"A", "B"});
  const std::string second = connect({"B"});
  Json edited = Json::parse(read_file(file()));
  ASSERT_EQ(edited.at("availableModels"), Json::array({"X", "B"}));
  edited["models"].push_back(Json{{"id", "mine"}});
  write_file(file(), edited.dump());

  const Json status = ok("detect", Json::object());
  EXPECT_EQ(status.at("restoreBackupId"), second);
  // Only the backup that detect names may be disconnected. The older id is refused as a sign that
  // the caller's view is out of date.
  EXPECT_EQ(local("agent_disconnect", Json{{"backupId", first}}).error(),
            "connection_changed: Refresh this Agent before disconnecting");
  const Json answer = ok("agent_disconnect", Json{{"backupId", second}, {"reviewConflicts", true}});
  // restoredCount is 2 because the older backup is undone in the same call, although only the
  // newer id was sent.
  EXPECT_EQ(answer, (Json{{"backupId", second}, {"restartRequired", true}, {"restored", true}, {"restoredCount", 2}}));
  // After the newer backup the first connection was still in place; the older
  // backup then took it out, and the user's entry stayed through both.
  EXPECT_EQ(
      read_file(file()),
      *to_pretty_json(Json::parse(R"({"availableModels": ["X"], "models": [{"id": "X"}, {"id": "mine"}]})")) + "\n");
  const Json after = ok("detect", Json::object());
  EXPECT_EQ(after.at("connected"), false);
  EXPECT_EQ(after.at("restoreBackupId"), nullptr);
}

// The same disconnect is sent three times: without reviewConflicts it is an error, with it the
// conflict is described and nothing is written, and with the token from that description the
// backup copy is put back.
TEST_F(WorkBuddyConnection, AChangedConnectionEntryIsReviewedAndConfirmedWithItsToken) {
  const std::string users = R"({"models": [{"id": "X"}]})";
  write_file(file(), users);
  const std::string backup_id = connect();
  Json edited = Json::parse(read_file(file()));
  // Index 1 is A, since the user's X comes first. The key belongs to what the connection wrote, so
  // changing it is a conflict.
  edited["models"][1]["apiKey"] = "sk-pasted-by-hand";
  write_file(file(), edited.dump());

  EXPECT_EQ(local("agent_disconnect", Json{{"backupId", backup_id}}).error(),
            "restore_conflict: WorkBuddy model settings changed after connection");
  // Under review a conflict is a successful answer with restored false, which is why ok() accepts
  // it.
  const Json conflict = ok("agent_disconnect", Json{{"backupId", backup_id}, {"reviewConflicts", true}});
  EXPECT_EQ(conflict.at("restored"), false);
  EXPECT_EQ(conflict.at("conflict").at("files"), Json::array({"models.json"}));
  EXPECT_EQ(read_file(file()), edited.dump());

  const Json confirmed = ok(
      "agent_disconnect",
      Json{{"backupId", backup_id}, {"reviewConflicts", true}, {"conflictToken", conflict.at("conflict").at("token")}});
  EXPECT_EQ(confirmed.at("restoredCount"), 1);
  EXPECT_EQ(read_file(file()), users);  // the backup copy, byte for byte
  // The confirmed restore overwrites the user's edit, so the edited file must be found in the
  // snapshot that the conflict answer named.
  const std::filesystem::path snapshot = conflict.at("conflict").at("snapshotPath").get<std::string>();
  EXPECT_EQ(read_file(snapshot / "files" / "models.json"), edited.dump());
}

}  // namespace
}  // namespace tavro::agents::workbuddy
