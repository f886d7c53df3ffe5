// A WorkBuddy connection through the page's local_command on the program's own
// handler table: previewed, applied to the real models.json, detected as
// connected, then restored after the user changed the file.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "agents/installation_precheck.h"
#include "agents/local_dispatcher.h"
#include "agents/workbuddy/workbuddy_models.h"
#include "engine/backup_creation.h"
#include "shell/local_command.h"
#include "shell/updates.h"
#include "support/program_handlers.h"
#include "support/recording_responder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::agents {
namespace {

using testing::read_file;
using testing::write_file;

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

Json managed(const std::string& id) {
  return Json{{"apiKey", "sk-live"},
              {"id", id},
              {"name", "Tavro"},
              {"tavroConnectProviderId", testing::kTestAppIdentifier},
              {"url", std::string(testing::kTestGatewayOrigin) + "/v1/chat/completions"},
              {"vendor", "Tavro"}};
}

class WorkBuddyConnection : public ::testing::Test {
 protected:
  WorkBuddyConnection() {
    env_.unset("WORKBUDDY_CONFIG_DIR");
    // WorkBuddy is installed in a program folder, so a connection passes the
    // check that the agent is installed.
    env_.set("LOCALAPPDATA", (user_home_ / "local").string());
    std::filesystem::create_directories(install_folder());
    write_file(install_folder() / "WorkBuddy.exe", "MZ");
    std::filesystem::create_directories(home());
    registry_.manage(std::make_shared<shell::Updates>());
    services_.registry = &registry_;
    services_.workers = &workers_;
    services_.blocking = &blocking_;
    services_.data_dir = [this] { return Result<std::filesystem::path>(data_dir_.path()); };
    services_.user_home = [this] { return Result<std::filesystem::path>(user_home_.path()); };
    services_.dispatch_local = [this](const std::string& operation, const Json& payload,
                                      const std::filesystem::path& data_dir) {
      return dispatch_local_operation(program_.handlers, operation, payload, data_dir);
    };
    services_.check_agent_installed = &check_agent_installed;
  }

  std::filesystem::path install_folder() const { return user_home_ / "local" / "Programs" / "WorkBuddy"; }
  // The default home of WorkBuddy under the user home, which local_command fills in.
  std::filesystem::path home() const { return user_home_ / ".workbuddy"; }
  std::filesystem::path file() const { return home() / "models.json"; }

  Result<Json> local(const std::string& operation, Json payload) {
    payload["agentId"] = "workbuddy";
    auto responder = std::make_shared<testing::RecordingResponder>();
    auto answer = shell::local_command(
        services_, testing::make_invocation(
                       "local_command", Json{{"operation", operation}, {"payload", std::move(payload)}}, responder));
    if (!answer) return answer.failure();
    return Json::parse(*answer);
  }
  Json ok(const std::string& operation, Json payload) {
    auto answer = local(operation, std::move(payload));
    EXPECT_TRUE(answer.ok()) << operation << ": " << answer.error();
    return answer.ok() ? *answer : Json();
  }

  // Previews and applies a connection to A and B; answers the backup id.
  std::string connect() {
    const Json preview = ok("connection_preview", Json{{"model", "A"}, {"models", {"A", "B"}}, {"apiKey", "sk-live"}});
    EXPECT_EQ(preview.at("stats").at("changedFiles"), 1);
    const Json applied = ok("connection_apply", Json{{"planId", preview.at("planId")}});
    ok("connection_cancel", Json{{"planId", preview.at("planId")}});
    return applied.at("backupId").get<std::string>();
  }
  std::filesystem::path backup_dir(const std::string& id) const { return data_dir_ / "native-backups" / id; }

  testing::ScopedEnv env_;
  testing::TempDir data_dir_;
  testing::TempDir user_home_;
  testing::ProgramTable program_;
  shell::StateRegistry registry_;
  platform::TaskPool workers_{"workers"};
  platform::TaskPool blocking_{"blocking"};
  shell::ShellServices services_;
};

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
  EXPECT_EQ(mode_of(file()), 0644u);  // a replaced file keeps its mode
  const auto snapshot = backup_dir(backup_id) / engine::kWorkbuddyAppliedName;
  EXPECT_EQ(read_file(snapshot), written);
  EXPECT_EQ(mode_of(snapshot), 0600u);

  const Json status = ok("detect", Json::object());
  EXPECT_EQ(status.at("connected"), true);
  EXPECT_EQ(status.at("configuredModel"), "A");
  EXPECT_EQ(status.at("home"), home().string());

  // The user adds a model of their own and changes a capability of a connected one.
  Json edited = Json::parse(written);
  edited["models"].push_back(Json{{"id", "Y"}, {"apiKey", "sk-y"}});
  edited["models"][2]["supportsImages"] = true;
  write_file(file(), edited.dump());

  const Json restored = ok("connection_restore", Json{{"backupId", backup_id}});
  EXPECT_EQ(restored.at("restored"), true);
  EXPECT_EQ(read_file(file()),
            *to_pretty_json(Json::parse(R"({"models": [{"id": "X", "apiKey": "sk-user"}, {"id": "A", "contextWindow": 1000},
                                                       {"id": "Y", "apiKey": "sk-y"}]})")) + "\n");
  EXPECT_EQ(ok("detect", Json::object()).at("connected"), false);
}

TEST_F(WorkBuddyConnection, ANewFileIsPrivateAndGoesAwayOnRestore) {
  const std::string backup_id = connect();
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(Json::parse(read_file(file())), (Json{{"models", Json::array({managed("A"), managed("B")})}}));

  // A second preview of the same connection changes nothing, and its apply says so.
  const Json again = ok("connection_preview", Json{{"model", "A"}, {"models", {"A", "B"}}, {"apiKey", "sk-live"}});
  EXPECT_EQ(again.at("changes"), Json::array());
  EXPECT_EQ(local("connection_apply", Json{{"planId", again.at("planId")}}).error(),
            "empty_import: No changes to apply");

  ok("connection_restore", Json{{"backupId", backup_id}});
  EXPECT_FALSE(std::filesystem::exists(file()));
}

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
  const auto folder = install_folder();
  // The opener is xdg-open on the search path: a fake one records what it opens.
  const auto bin = user_home_ / "bin";
  std::filesystem::create_directories(bin);
  const auto opened = user_home_ / "opened.txt";
  write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);
  env_.set("PATH", bin.string() + ":/usr/bin:/bin");

  const Json launched = ok("agent_launch", Json::object());
  EXPECT_EQ(launched, (Json{{"agentId", "workbuddy"}, {"installPath", (folder / "WorkBuddy.exe").string()},
                            {"launched", true}}));
  const Json page = ok("agent_download", Json::object());
  EXPECT_EQ(page.at("url"), testing::kTestWorkBuddyDownloadPage);
  EXPECT_EQ(page.at("opened"), true);
  // Both were handed to the opener, which runs detached.
  const std::string expected = (folder / "WorkBuddy.exe").string() + "\n" + testing::kTestWorkBuddyDownloadPage + "\n";
  for (int waited = 0; waited < 1000; ++waited) {
    if (std::filesystem::exists(opened) && read_file(opened).size() >= expected.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string seen = std::filesystem::exists(opened) ? read_file(opened) : std::string();
  EXPECT_TRUE(seen == expected || seen == std::string(testing::kTestWorkBuddyDownloadPage) + "\n" +
                                              (folder / "WorkBuddy.exe").string() + "\n")
      << seen;

  const Json report = ok("agent_diagnose", Json::object());
  EXPECT_EQ(report.at("ok"), false);  // installed, but no models.json yet
  EXPECT_EQ(report.at("checks")[0].at("ok"), true);
  EXPECT_EQ(report.at("checks")[1].at("ok"), false);
  connect();
  EXPECT_EQ(ok("agent_diagnose", Json::object()).at("ok"), true);
}

}  // namespace
}  // namespace tavro::agents
