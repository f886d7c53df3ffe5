/*
 * Runs detection, diagnosis, launching and the download page against a sandboxed machine. The
 * fixture lays out a home folder on disk, install() adds the program when a test wants it, and
 * detected() runs detection over both and hands back the JSON status that the tests compare.
 * Connection tests write models.json in different shapes and read `connected` and
 * `configuredModel` from that status. The diagnosis test also feeds a status straight into
 * workbuddy_report. Launching and page opening go through recording doubles, so a test can see
 * what was started or opened and can make that step fail.
 */
#include "agents/workbuddy/workbuddy_detection.h"

#include <gtest/gtest.h>

#include "agents/workbuddy/workbuddy_launch.h"
#include "fakes/fake_registry.h"
#include "support/local_request_of.h"
#include "support/recording_application_launcher.h"
#include "support/recording_opener.h"
#include "support/search_sandbox.h"
#include "support/test_environment.h"

namespace tavro::agents::workbuddy {
namespace {

using testing::write_file;

const WorkBuddyOwner kOwner = workbuddy_owner("https://gateway.test", "ai.tavro.connect");
// Must equal the endpoint that goes with the owner's base address, because entries are matched on
// the exact url: the same address with a trailing slash no longer counts as connected.
const std::string kUrl = "https://gateway.test/v1/chat/completions";
constexpr const char* kDownloadPage = "https://workbuddy.test/download";

// Builds the smallest entry that can count as a connection: a key, an id and the gateway url.
// `marked` adds the provider id that was given to kOwner, which is what sets our entry apart from
// one the user typed for the same gateway.
Json entry(const std::string& id, bool marked, const std::string& key = "sk-live") {
  Json made{{"apiKey", key}, {"id", id}, {"url", kUrl}};
  if (marked) made["tavroConnectProviderId"] = "ai.tavro.connect";
  return made;
}

// A WorkBuddy home, and a machine that has WorkBuddy only when `install` puts it
// into the program folder under LOCALAPPDATA.
class WorkBuddyDetection : public ::testing::Test {
 protected:
  // The home exists from the start but holds no models.json, so a test that writes none sees the
  // unconfigured state. LOCALAPPDATA has to point into the sandbox, or the search could find a
  // program installed on the developer's machine.
  WorkBuddyDetection() {
    std::filesystem::create_directories(home());
    box_.env.set("LOCALAPPDATA", (box_.root / "local").string());
  }

  std::filesystem::path home() const { return box_.root / "home" / ".workbuddy"; }
  std::filesystem::path file() const { return home() / "models.json"; }
  Json payload() const { return Json{{"agentId", "workbuddy"}, {"home", home().string()}}; }

  // The executable is a two-byte stub and carries no version, so the version in the status has to
  // come from package.json. The returned path is what `installPath` and the launcher are compared
  // with.
  std::filesystem::path install(const std::string& version = "3.1.0") {
    const auto folder = box_.root / "local" / "Programs" / "WorkBuddy";
    std::filesystem::create_directories(folder / "resources" / "app");
    write_file(folder / "WorkBuddy.exe", "MZ");
    // The version is spliced into the JSON text without escaping, so pass one without quotes or
    // backslashes.
    write_file(folder / "resources" / "app" / "package.json",
               R"({"name": "@tencent/workbuddy", "version": ")" + version + "\"}");
    return folder / "WorkBuddy.exe";
  }

  // A failed detection is recorded as a test failure and gives a null Json; a later at() on that
  // throws, which ends the test instead of comparing made-up values. Tests that expect a failure
  // call detect_workbuddy directly.
  Json detected() {
    auto answer = detect_workbuddy(testing::request_of(payload()), kOwner, testing::environment_with(registry_));
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : Json();
  }

  testing::SearchSandbox box_;
  testing::FakeRegistry registry_;
  testing::RecordingOpener opener_;
  testing::RecordingApplicationLauncher applications_;
};

TEST_F(WorkBuddyDetection, AnInstalledAndConnectedWorkBuddy) {
  const auto exe = install();
  // The first entry has no url or key and is passed over. The second has spaces around its id, and
  // the status below reports it trimmed, as "gpt-a".
  write_file(file(), Json{{"models", Json::array({Json{{"id", "mine"}}, entry(" gpt-a ", true)})}}.dump());
  // The whole object is compared, so a key added to or dropped from the status fails here too.
  EXPECT_EQ(detected(), (Json{{"agentId", "workbuddy"},
                              {"available", true},
                              {"cliInstalled", false},
                              {"configExists", true},
                              {"configPath", file().string()},
                              {"configuredModel", "gpt-a"},
                              {"connected", true},
                              {"desktopInstalled", true},
                              {"home", home().string()},
                              {"installPath", exe.string()},
                              {"version", "3.1.0"},
                              {"versionKind", "application"},
                              {"versionSource", "electron-package"},
                              {"versionStatus", "ok"},
                              {"versionTarget", "desktop"},
                              {"warnings", Json::array()}}));
}

TEST_F(WorkBuddyDetection, NotInstalledAndNoFile) {
  const Json status = detected();
  EXPECT_EQ(status.at("available"), false);
  EXPECT_EQ(status.at("desktopInstalled"), false);
  // What is unknown stays in the status as null; at() would throw if the key were left out.
  EXPECT_EQ(status.at("installPath"), nullptr);
  EXPECT_EQ(status.at("version"), nullptr);
  EXPECT_EQ(status.at("versionTarget"), "desktop");
  EXPECT_EQ(status.at("versionStatus"), "not_installed");
  EXPECT_EQ(status.at("configExists"), false);
  EXPECT_EQ(status.at("connected"), false);
  EXPECT_EQ(status.at("configuredModel"), nullptr);
  // A missing models.json is a normal state and gives no warning, unlike a file with bad content.
  EXPECT_EQ(status.at("warnings"), Json::array());
}

TEST_F(WorkBuddyDetection, TheMarkedEntryIsPreferredAndAvailableModelsFilters) {
  // In the first two cases a marked entry wins over an earlier unmarked one, and without a mark
  // the first usable entry is taken. In the third our entry has a blank key, so the user's wins
  // despite the mark. A non-empty availableModels array then filters: ["user"] rules out "ours",
  // and ["x"] leaves nothing. An empty array or a plain string does not filter. The last two cases
  // give null: one url differs by a slash, and the other file has null for its models.
  const std::pair<Json, Json> cases[] = {
      {Json{{"models", Json::array({entry("user", false), entry("ours", true)})}}, "ours"},
      {Json{{"models", Json::array({entry("user", false), entry("other", false)})}}, "user"},
      {Json::array({entry("ours", true, " "), entry("user", false)}), "user"},
      {Json{{"availableModels", Json::array({"user"})},
            {"models", Json::array({entry("ours", true), entry("user", false)})}},
       "user"},
      {Json{{"availableModels", Json::array()}, {"models", Json::array({entry("ours", true)})}}, "ours"},
      {Json{{"availableModels", "ours"}, {"models", Json::array({entry("ours", true)})}}, "ours"},
      {Json{{"availableModels", Json::array({"x"})}, {"models", Json::array({entry("ours", true)})}}, nullptr},
      {Json{{"models", Json::array({Json{{"id", "a"}, {"url", kUrl + "/"}, {"apiKey", "k"}}})}}, nullptr},
      {Json{{"models", nullptr}}, nullptr},
  };
  for (const auto& [document, model] : cases) {
    write_file(file(), document.dump());
    const Json status = detected();
    EXPECT_EQ(status.at("configuredModel"), model) << document.dump();
    // `connected` follows from the chosen model: true exactly when there is one to report.
    EXPECT_EQ(status.at("connected"), !model.is_null()) << document.dump();
  }
}

TEST_F(WorkBuddyDetection, ContentProblemsAreWarningsAndUnreadableFilesFail) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"models\": [", "invalid_config: WorkBuddy models.json contains invalid JSON"},
      {"\"text\"", "invalid_config: WorkBuddy models.json must be an object or array"},
      {"{\"models\": {}}", "invalid_config: WorkBuddy models must be an array"},
  };
  // Detection still succeeds for these files. The problem travels in `warnings`, the connection
  // counts as absent, and configExists stays true because the file is there.
  for (const auto& [content, warning] : cases) {
    write_file(file(), content);
    const Json status = detected();
    EXPECT_EQ(status.at("warnings"), Json::array({warning}));
    EXPECT_EQ(status.at("connected"), false);
    EXPECT_EQ(status.at("configuredModel"), nullptr);
    EXPECT_EQ(status.at("configExists"), true);
  }
  // A directory under the file's name cannot be read as a file at all, so here the call itself
  // fails instead of adding a warning.
  std::filesystem::remove(file());
  std::filesystem::create_directory(file());
  EXPECT_FALSE(detect_workbuddy(testing::request_of(payload()), kOwner, testing::environment_with(registry_)).ok());
  EXPECT_EQ(detect_workbuddy(testing::request_of(Json{{"agentId", "workbuddy"}}), kOwner,
                             testing::environment_with(registry_))
                .error(),
            "invalid_input: home is required");
}

TEST_F(WorkBuddyDetection, DiagnosisChecks) {
  install();
  // The document may also be a bare array of entries, without the object around it.
  write_file(file(), Json::array({entry("gpt-a", true)}).dump());
  auto report = diagnose_workbuddy(testing::request_of(payload()), kOwner, testing::environment_with(registry_));
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->at("ok"), true);
  EXPECT_EQ(report->at("agentId"), "workbuddy");
  EXPECT_EQ(report->at("home"), home().string());
  // Holds because nothing on disk changes between the diagnosis and this second detection.
  EXPECT_EQ(report->at("detection"), detected());
  EXPECT_EQ(
      report->at("checks"),
      (Json::array(
          {Json{{"id", "agent"}, {"message", "WorkBuddy installation"}, {"ok", true}},
           Json{
               {"id", "config"}, {"message", "WorkBuddy model configuration"}, {"ok", true}, {"path", file().string()}},
           Json{{"id", "tavro"}, {"message", "Tavro model configuration"}, {"ok", true}}})));

  // The program stays installed and just the configuration goes, so the config and connection
  // checks fail and pull the overall `ok` down with them. A failed check keeps its message.
  std::filesystem::remove(file());
  const Json failing = workbuddy_report(detected());
  EXPECT_EQ(failing.at("ok"), false);
  EXPECT_EQ(failing.at("checks")[1].at("ok"), false);
  EXPECT_EQ(failing.at("checks")[1].at("message"), "WorkBuddy model configuration");
  EXPECT_EQ(failing.at("checks")[2].at("ok"), false);
  // Keys that are missing or not booleans fail their checks.
  const Json bare = workbuddy_report(Json{{"available", "true"}});
  // A missing home or path comes through as null, so the report can be built from an incomplete
  // status.
  EXPECT_EQ(bare.at("home"), nullptr);
  EXPECT_EQ(bare.at("checks")[0].at("ok"), false);
  EXPECT_EQ(bare.at("checks")[1].at("path"), nullptr);
}

TEST_F(WorkBuddyDetection, LaunchStartsTheApplicationItself) {
  // Without an installed program the launch stops before the launcher is called, which is why
  // nothing is recorded as started.
  auto missing = launch_workbuddy(applications_, testing::environment_with(registry_));
  EXPECT_EQ(missing.error(), "agent_not_found: WorkBuddy is not installed");
  EXPECT_TRUE(applications_.started().empty());

  const auto exe = install();
  auto launched = launch_workbuddy(applications_, testing::environment_with(registry_));
  ASSERT_TRUE(launched.ok()) << launched.error();
  EXPECT_EQ(*launched, (Json{{"agentId", "workbuddy"}, {"installPath", exe.string()}, {"launched", true}}));
  EXPECT_EQ(applications_.started(), std::vector<std::string>{exe.string()});
  EXPECT_TRUE(opener_.opened().empty());

  // The program is still installed, so the launch gets as far as the launcher; its message is kept
  // whole behind the launch_failed prefix.
  applications_.fail_with("WorkBuddy.exe could not be started: Exec format error");
  EXPECT_EQ(launch_workbuddy(applications_, testing::environment_with(registry_)).error(),
            "launch_failed: WorkBuddy.exe could not be started: Exec format error");
}

TEST_F(WorkBuddyDetection, TheDownloadPageOpensUnlessOpenIsFalse) {
  // The boolean false alone suppresses opening. The string "false", the number 0 and a missing key
  // all open the page, and the url is in the answer either way.
  const std::pair<Json, bool> cases[] = {
      {Json{{"agentId", "workbuddy"}, {"open", false}}, false},
      {Json{{"agentId", "workbuddy"}, {"open", true}}, true},
      {Json{{"agentId", "workbuddy"}, {"open", "false"}}, true},
      {Json{{"agentId", "workbuddy"}, {"open", 0}}, true},
      {Json{{"agentId", "workbuddy"}}, true},
  };
  for (const auto& [request, opens] : cases) {
    // A new recorder for each case, so that the count below starts from zero.
    testing::RecordingOpener opener;
    auto answer = open_workbuddy_download_page(request, opener, kDownloadPage);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, (Json{{"agentId", "workbuddy"}, {"opened", opens}, {"url", kDownloadPage}})) << request;
    EXPECT_EQ(opener.opened().size(), opens ? 1u : 0u) << request;
  }
  opener_.fail_with("no browser");
  // An empty request has no `open` key, so it reaches the opener, whose failure becomes the
  // answer.
  EXPECT_EQ(open_workbuddy_download_page(Json::object(), opener_, kDownloadPage).error(),
            "download_failed: no browser");
}

}  // namespace
}  // namespace tavro::agents::workbuddy
