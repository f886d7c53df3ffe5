// Connections made and undone the way the page makes them, through local_command
// on the program's own handler table: detect, preview, apply, detect again, and
// agent_disconnect, over real files in temporary homes with the agents installed
// as fakes. Every round trip ends with the agent's files byte for byte as they
// were before the first connection.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "support/local_command_harness.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::agents {
namespace {

using testing::directory_contents;
using testing::read_file;
using testing::write_file;
using Contents = std::map<std::string, std::string>;

// Answered when the backup named in a disconnect is not the one detect currently names for that
// agent and home.
const std::string kChanged = "connection_changed: Refresh this Agent before disconnecting";
const std::string kGateway = testing::kTestGatewayOrigin;

// connect() checks the written files right after the apply, so a test may edit them afterwards.
// disconnect() hands back the raw result so that refusals can be checked, while disconnect_all()
// expects success and checks the state that follows.
class ConnectDisconnect : public ::testing::Test {
 protected:
  ConnectDisconnect() {
    // Values set on the machine for these could otherwise reach the code under test and change
    // what detect reads.
    for (const char* name : {"OPENAI_BASE_URL", "OPENAI_API_KEY", "CODEX_API_KEY", "CODEX_HOME", "ANTHROPIC_API_KEY",
                             "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL"}) {
      env_.unset(name);
    }
    for (const char* program : {"codex", "claude", "kimi"}) harness_.installed().install_cli(program);
    harness_.installed().install_desktop("codex-desktop");
    harness_.installed().install_desktop("claude-desktop");
  }

  std::filesystem::path home(const std::string& name) const {
    const auto path = harness_.user_home() / name;
    std::filesystem::create_directories(path);
    // canonical() needs an existing path, hence the folder first. It resolves symbolic links, so
    // the path sent in requests keeps one spelling when the temporary folder is reached through a
    // link.
    return std::filesystem::canonical(path);
  }

  Json detect(const std::string& agent, const std::filesystem::path& home) {
    auto answer = harness_.local("detect", Json{{"agentId", agent}, {"home", home.string()}});
    EXPECT_TRUE(answer.ok()) << answer.error();
    // The failure is recorded but does not end the test, so an empty object stands in for the
    // answer.
    return answer.ok() ? *answer : Json::object();
  }

  testing::LocalCommandHarness::Connection connect(Json payload) {
    auto connection = harness_.connect(payload);
    EXPECT_TRUE(connection.ok()) << connection.error();
    // EXPECT_TRUE lets the function run on, and there is no connection to read after a failure.
    if (!connection.ok()) return {};
    // What the apply wrote is what the preview showed would be written.
    EXPECT_FALSE(connection->planned.empty());
    for (const auto& [path, bytes] : connection->planned) EXPECT_EQ(read_file(path), bytes) << path;
    EXPECT_EQ(connection->apply["changedFiles"], connection->planned.size());
    return *connection;
  }

  Result<Json> disconnect(const std::string& agent, const std::filesystem::path& home, const Json& backup_id,
                          Json extra = Json::object()) {
    Json payload{{"agentId", agent}, {"home", home.string()}, {"backupId", backup_id}};
    payload.update(extra);
    return harness_.local("agent_disconnect", payload);
  }

  // Disconnects the agent from the backup that detect names, expecting `count` restores.
  void disconnect_all(const std::string& agent, const std::filesystem::path& home, int count) {
    const Json before = detect(agent, home);
    // A failed ASSERT leaves just this helper; the calling test goes on to its own comparisons.
    ASSERT_TRUE(before["restoreBackupId"].is_string()) << before.dump();
    auto answer = disconnect(agent, home, before["restoreBackupId"]);
    ASSERT_TRUE(answer.ok()) << answer.error();
    // The whole object is compared, so an additional key fails too. `backupId` is the backup the
    // disconnect started from, even when `count` is 2 and an older one was restored after it.
    EXPECT_EQ(*answer, (Json{{"backupId", before["restoreBackupId"]},
                             {"restartRequired", true},
                             {"restored", true},
                             {"restoredCount", count}}));
    const Json after = detect(agent, home);
    // Holds once no backup of this agent is left to restore. A test that keeps an older one
    // restorable has to call disconnect() itself.
    EXPECT_EQ(after["connected"], false);
    EXPECT_EQ(after["restoreBackupId"], nullptr);
  }

  testing::ScopedEnv env_;
  testing::LocalCommandHarness harness_;
};

Json payload_for(const std::string& agent, const std::filesystem::path& home, const std::string& model) {
  // The key is derived from the model, so two connections with different models also differ in the
  // key they carry. Callers may replace `models` as a whole afterwards.
  return Json{{"agentId", agent},
              {"home", home.string()},
              {"model", model},
              {"models", {model, "claude-haiku-4"}},
              {"apiKey", "sk-live-" + model}};
}

// One round trip of each generic agent: what its home holds first, what the
// connection adds to the payload, and what detect reads before and after.
struct RoundTrip {
  std::string name;
  std::string agent;
  std::string home;  // below the user home
  std::map<std::string, std::string> files;
  std::string model;
  // Laid over payload_for() with update(), which replaces a key's whole value: the Codex row's
  // `models` drops claude-haiku-4.
  Json payload_extra;
  Json detected_before;                     // keys that detect answers before the connection
  std::optional<std::size_t> planned;       // how many files the plan writes
  std::vector<std::string> untouched;       // files the connection leaves as they are
  Json detected_after;                      // keys that detect answers once connected
  std::vector<std::string> also_connected;  // other agents that read the same home as connected
};

std::vector<RoundTrip> round_trips() {
  // Codex starts with a ChatGPT login that must survive, Claude Code with an older key in `env`,
  // and Claude Desktop with a library whose applied entry is "Work". The starting files matter
  // because the undo has to bring these back and not just remove what was added.
  return {
      {"Codex keeping the ChatGPT login",
       "codex-cli",
       ".codex",
       {{"config.toml", "# mine\nmodel = \"gpt-5.1\"  # daily\n\n[mcp_servers.docs]\ncommand = \"npx\"\n"},
        {"auth.json", R"({"tokens": {"access_token": "at", "refresh_token": "rt"}})"}},
       "gpt-5.4",
       {{"models", {"gpt-5.4", "gpt-5.2"}}, {"preserveCodexLogin", true}, {"reasoningEffort", "high"}},
       {{"connected", false}, {"codexLoginAvailable", true}, {"restoreBackupId", nullptr}},
       2,  // the catalog and config.toml; the login stays
       {"auth.json"},
       {{"connected", true},
        {"preserveCodexLogin", true},
        {"configuredModel", "gpt-5.4"},
        {"configuredEffort", "high"}},
       {"codex-desktop"}},
      {"Claude Code",
       "claude-cli",
       ".claude",
       {{"settings.json", R"({"env": {"ANTHROPIC_API_KEY": "sk-old", "KEEP": "1"}, "theme": "dark"})"}},
       "claude-opus-4",
       Json::object(),
       Json::object(),
       std::nullopt,
       {},
       {{"connected", true}, {"configuredModel", "claude-opus-4"}},
       {}},
      {"Kimi Code",
       "kimi-code",
       ".kimi",
       {{"config.toml", testing::read_test_fixture("agents/kimi/fixtures/kimi_config.toml")}},
       "kimi-k2",
       Json::object(),
       Json::object(),
       std::nullopt,
       {},
       {{"connected", true}},
       {}},
      {"Claude Desktop",
       "claude-desktop",
       "Claude-3p",
       {{"claude_desktop_config.json", R"({"theme": "dark"})"},
        {"configLibrary/_meta.json",
         R"({"appliedId": "11111111-2222-4333-8444-555555555555", "entries": [{"id": "11111111-2222-4333-8444-555555555555", "name": "Work"}]})"},
        {"configLibrary/11111111-2222-4333-8444-555555555555.json", R"({"inferenceProvider": "x"})"}},
       "claude-sonnet-4",
       {{"modelLabels", {{"claude-sonnet-4", "Sonnet"}}}},
       Json::object(),
       3,
       {},
       {{"connected", true},
        {"configuredModel", "claude-sonnet-4"},
        {"configuredModelLabel", "Sonnet"},
        {"incompatibleModel", nullptr}},
       {}},
  };
}

// Every key of `expected` as detect answered it.
void expect_detected(const Json& status, const Json& expected) {
  // Keys of `status` beyond the expected ones are ignored, so an empty `expected` checks nothing.
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(status[key], value) << key;
}

TEST_F(ConnectDisconnect, EachGenericAgentIsConnectedAndUndoneToItsFilesAsTheyWere) {
  for (const RoundTrip& trip : round_trips()) {
    SCOPED_TRACE(trip.name);
    const auto at = home(trip.home);
    for (const auto& [name, bytes] : trip.files) write_file(at / name, bytes);
    // Taken before the first detect, so a file left behind by reading alone would also show in the
    // final comparison.
    const Contents original = directory_contents(at);
    expect_detected(detect(trip.agent, at), trip.detected_before);

    Json payload = payload_for(trip.agent, at, trip.model);
    payload.update(trip.payload_extra);
    const auto connection = connect(payload);
    if (trip.planned) {
      EXPECT_EQ(connection.planned.size(), *trip.planned);
    }
    for (const std::string& name : trip.untouched) EXPECT_EQ(read_file(at / name), original.at(name)) << name;

    const Json status = detect(trip.agent, at);
    expect_detected(status, trip.detected_after);
    // The id from the apply must be the one detect names, because disconnect_all() takes it from
    // detect.
    EXPECT_EQ(status["restoreBackupId"], connection.apply["backupId"]);
    for (const std::string& other : trip.also_connected) EXPECT_EQ(detect(other, at)["connected"], true) << other;

    disconnect_all(trip.agent, at, 1);
    // Equal maps mean that files the connection added are gone too, such as the Codex catalog,
    // which was not there at the start.
    EXPECT_EQ(directory_contents(at), original);
  }
}

TEST_F(ConnectDisconnect, TwoConnectionsAreUndoneNewestFirst) {
  const auto claude = home(".claude");
  write_file(claude / "settings.json", R"({"theme": "dark"})");
  const Contents original = directory_contents(claude);
  const auto first = connect(payload_for("claude-cli", claude, "claude-opus-4"));
  const auto second = connect(payload_for("claude-cli", claude, "claude-sonnet-4"));
  EXPECT_NE(first.apply["backupId"], second.apply["backupId"]);
  EXPECT_EQ(detect("claude-cli", claude)["restoreBackupId"], second.apply["backupId"]);

  // Only the newest backup may start a disconnect; nothing is restored otherwise.
  const std::string connected = read_file(claude / "settings.json");
  // The first id names a real backup of this agent, so the refusal is about order and not about an
  // unknown id.
  EXPECT_EQ(disconnect("claude-cli", claude, first.apply["backupId"]).error(), kChanged);
  EXPECT_EQ(read_file(claude / "settings.json"), connected);

  // After the newer backup the agent still reads as connected (the older
  // connection is back), so the older backup goes too.
  disconnect_all("claude-cli", claude, 2);
  EXPECT_EQ(directory_contents(claude), original);
  auto backups = harness_.local("backups_list", Json::object());
  ASSERT_TRUE(backups.ok()) << backups.error();
  // Restored backups stay in the list and are marked, not deleted.
  ASSERT_EQ(backups->size(), 2u);
  for (const Json& backup : *backups) EXPECT_EQ(backup["restored"], true);
  // A used backup cannot start a disconnect again; detect names none at this point.
  EXPECT_EQ(disconnect("claude-cli", claude, second.apply["backupId"]).error(), kChanged);
}

TEST_F(ConnectDisconnect, TheLoopStopsOnceTheAgentReadsAsDisconnected) {
  const auto claude = home(".claude");
  write_file(claude / "settings.json", R"({"theme": "dark"})");
  const auto first = connect(payload_for("claude-cli", claude, "claude-opus-4"));
  // The user takes the gateway out by hand, then connects again.
  const std::string by_hand = R"({"theme": "light"})";
  // This is what the second backup will hold, as it is on disk when the second connection is made.
  write_file(claude / "settings.json", by_hand);
  EXPECT_EQ(detect("claude-cli", claude)["connected"], false);
  const auto second = connect(payload_for("claude-cli", claude, "claude-sonnet-4"));

  auto answer = disconnect("claude-cli", claude, second.apply["backupId"]);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Restoring the second backup brings back the light theme without the gateway, which reads as
  // disconnected, so the count is 1 here against 2 in the test above.
  EXPECT_EQ((*answer)["restoredCount"], 1);
  EXPECT_EQ(read_file(claude / "settings.json"), by_hand);
  // The first connection's backup stays restorable: detect names it, though the
  // agent is not connected.
  const Json status = detect("claude-cli", claude);
  EXPECT_EQ(status["connected"], false);
  EXPECT_EQ(status["restoreBackupId"], first.apply["backupId"]);
}

TEST_F(ConnectDisconnect, TheCodexAgentsShareTheirBackups) {
  const auto codex = home(".codex");
  write_file(codex / "config.toml", "model = \"gpt-5.1\"\n");
  const Contents original = directory_contents(codex);

  Json payload = payload_for("codex-desktop", codex, "gpt-5.4");
  payload["models"] = {"gpt-5.4"};
  const auto connection = connect(payload);
  EXPECT_EQ(connection.planned.size(), 3u);  // API-key form: auth.json too
  // Connected as codex-desktop, then read as both agents: the same backup id must come back
  // whichever one asks.
  const Json desktop = detect("codex-desktop", codex);
  const Json cli = detect("codex-cli", codex);
  EXPECT_EQ(cli["connected"], true);
  EXPECT_EQ(cli["preserveCodexLogin"], false);
  EXPECT_EQ(cli["restoreBackupId"], connection.apply["backupId"]);
  EXPECT_EQ(desktop["restoreBackupId"], connection.apply["backupId"]);
  EXPECT_TRUE(desktop.contains("comparisonVersion"));
  EXPECT_FALSE(cli.contains("comparisonVersion"));
  // Another agent in the same home sees none of them.
  EXPECT_EQ(detect("claude-cli", codex)["restoreBackupId"], nullptr);
  // Sharing the home is not enough: the backup id is valid, but it belongs to the Codex agents.
  EXPECT_EQ(disconnect("kimi-code", codex, connection.apply["backupId"]).error(), kChanged);

  // Undone through the other Codex agent than the one that connected. The home held just
  // config.toml at the start, so the auth.json written by the connection must be gone afterwards.
  disconnect_all("codex-cli", codex, 1);
  EXPECT_EQ(directory_contents(codex), original);
}

TEST_F(ConnectDisconnect, AFileChangedByTheUserIsAConflictUntilConfirmed) {
  const auto kimi = home(".kimi");
  const std::string original_config = "default_model = \"mine\"\n\n[models.mine]\nprovider = \"openai\"\n";
  write_file(kimi / "config.toml", original_config);
  const auto connection = connect(payload_for("kimi-code", kimi, "kimi-k2"));
  const std::string edited = read_file(kimi / "config.toml") + "\n# my own note\n";
  write_file(kimi / "config.toml", edited);
  const Json backup_id = connection.apply["backupId"];

  // Without a request for review the conflict is an error and no token is given.
  EXPECT_EQ(disconnect("kimi-code", kimi, backup_id).error(),
            "restore_conflict: Configuration differs from the applied backup");
  // The string "true" is not the boolean, so it counts as no request for review.
  EXPECT_EQ(disconnect("kimi-code", kimi, backup_id, {{"reviewConflicts", "true"}}).error(),
            "restore_conflict: Configuration differs from the applied backup");

  // With the boolean the call succeeds but restores nothing: it answers with the conflicting
  // files, a token for the confirmation and the path where a snapshot would go.
  auto conflict = disconnect("kimi-code", kimi, backup_id, {{"reviewConflicts", true}});
  ASSERT_TRUE(conflict.ok()) << conflict.error();
  EXPECT_EQ((*conflict)["restored"], false);
  EXPECT_EQ((*conflict)["conflict"]["backupId"], backup_id);
  EXPECT_EQ((*conflict)["conflict"]["files"], Json::array({"config.toml"}));
  const std::filesystem::path snapshot = (*conflict)["conflict"]["snapshotPath"].get<std::string>();
  // The path is announced before the folder exists; the confirmed disconnect creates it.
  EXPECT_FALSE(std::filesystem::exists(snapshot));
  EXPECT_EQ(read_file(kimi / "config.toml"), edited);
  EXPECT_EQ(detect("kimi-code", kimi)["restoreBackupId"], backup_id);

  // The confirmation repeats the request with the token from that answer, while the file is
  // unchanged since.
  auto confirmed = disconnect("kimi-code", kimi, backup_id,
                              {{"reviewConflicts", true}, {"conflictToken", (*conflict)["conflict"]["token"]}});
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  EXPECT_EQ((*confirmed)["restoredCount"], 1);
  // The original comes back whole and the user's note is not merged into it; the snapshot checked
  // next is where the note survives.
  EXPECT_EQ(read_file(kimi / "config.toml"), original_config);
  // The user's version is kept in the backup.
  EXPECT_EQ(read_file(snapshot / "files" / "config.toml"), edited);
  EXPECT_TRUE(std::filesystem::is_regular_file(snapshot / "manifest.json"));
  EXPECT_EQ(snapshot.parent_path().filename(), backup_id.get<std::string>());
  EXPECT_EQ(detect("kimi-code", kimi)["restoreBackupId"], nullptr);
}

}  // namespace
}  // namespace tavro::agents
