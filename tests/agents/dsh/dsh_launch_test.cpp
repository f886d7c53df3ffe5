// Launching DeepSeek Harness (the desktop application through the opener, else
// `dsh web` on the chosen home, reaped by its waiter), its diagnosis from a
// fresh detection, and its download page.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "agents/dsh/dsh_diagnosis.h"
#include "agents/dsh/dsh_launch.h"
#include "dsh_fixture.h"
#include "fakes/fake_registry.h"
#include "support/local_request_of.h"
#include "support/recording_application_launcher.h"
#include "support/recording_opener.h"
#include "support/search_sandbox.h"
#include "support/test_environment.h"

namespace tavro::agents::dsh {
namespace {

using testing::DshHome;
using testing::read_file;
using testing::RecordingApplicationLauncher;
using testing::RecordingOpener;
using testing::SearchSandbox;
using testing::write_file;

// Waits for a condition that a child process brings about, for at most ten seconds.
template <typename Condition>
bool eventually(Condition condition) {
  // A steady clock keeps the ten seconds true even if the wall clock is set meanwhile. The
  // condition is tested before the deadline, so one that already holds returns at once without a
  // sleep; otherwise it is polled every 10 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The header's inline strings are defined earlier in this translation unit, so they are
// initialised before these copies are taken from them.
const std::string kConnected = testing::kDshConnectedProfile;
const std::string kKey = testing::kDshKeyFile;

// Two homes exist side by side: the one DSH_HOME names in the sandbox, and the one of dsh_, which
// the payload names. Keeping them apart lets a test tell which of the two a launch used.
class DshLaunch : public ::testing::Test {
 protected:
  // DSH_HOME is set to a folder other than dsh_.home(), so a child that reports dsh_.home() got it
  // from the payload and did not just inherit it from the environment.
  DshLaunch() {
    box_.env.set("PATH", "/usr/bin:/bin");
    box_.env.set("DSH_HOME", (box_.root / "default-home").string());
  }

  // A fake `dsh` that records what it was started with, then ends.
  std::filesystem::path recording_dsh() {
    // The script fills record.tmp and renames it as its last step, so once `record` exists all
    // four files in it are complete. A `--version` call exits before that and leaves no record,
    // which keeps version probes apart from real starts.
    const std::string record = (box_.root / "record").string();
    return SearchSandbox::write_program(
        box_.home() / ".local/bin/dsh",
        "if [ \"$1\" = --version ]; then echo 'dsh 1.4.2'; exit 0; fi\n"
        "mkdir -p '" +
            record +
            ".tmp'\n"
            "printf '%s\\n' \"$@\" > '" +
            record +
            ".tmp/args'\n"
            "printf '%s' \"$DSH_HOME\" > '" +
            record +
            ".tmp/home'\n"
            "echo $$ > '" +
            record +
            ".tmp/pid'\n"
            // Listed before any redirection of the shell's own streams.
            "fds=$(for fd in /proc/$$/fd/*; do echo \"${fd##*/} $(readlink \"$fd\")\"; done)\n"
            "printf '%s\\n' \"$fds\" > '" +
            record +
            ".tmp/fds'\n"
            "mv '" +
            record + ".tmp' '" + record + "'\n");
  }
  // Call this only after `record` has appeared; the script runs on its own and the folder is
  // missing until its final rename.
  std::string recorded(const char* name) { return read_file(box_.root / "record" / name); }

  // The file only has to be found through LOCALAPPDATA. It is never run, because the tests hand
  // launch_dsh a launcher that records the path.
  std::filesystem::path fake_desktop() {
    const auto exe = box_.root / "local" / "Programs" / "DeepSeek Harness" / "DeepSeek Harness.exe";
    write_file(exe, "MZ");
    box_.env.set("LOCALAPPDATA", (box_.root / "local").string());
    return exe;
  }

  // The home is an absolute path here; the tests that need a refused or ignored home build their
  // own payload.
  Json launch_payload() const { return Json{{"agentId", "deepseek-harness"}, {"home", dsh_.home().string()}}; }

  // Members are destroyed in reverse order, so the sandbox outlives the fakes and the home
  // declared after it.
  SearchSandbox box_;
  testing::FakeRegistry registry_;
  RecordingOpener opener_;
  RecordingApplicationLauncher applications_;
  DshHome dsh_;
};

// Follows a start from the answer to the child's own record, and then to the end of the process.
TEST_F(DshLaunch, WithoutTheDesktopApplicationDshWebStartsOnTheChosenHomeAndIsReaped) {
  const auto dsh = recording_dsh();
  // A descriptor of ours that a careless start would hand down.
  const int inherited = ::open((box_.root / "record").string().append("-marker").c_str(), O_CREAT | O_WRONLY, 0600);
  // The descriptor was opened without O_CLOEXEC, so it would survive an exec unless the launch
  // deals with it. Its file is `record-marker`, beside `record`, so it cannot satisfy the wait for
  // the record below.
  ASSERT_GE(inherited, 0);

  // The marker must still be open during this call; closing it earlier would make the inheritance
  // check below pass without proving anything.
  auto answer = launch_dsh(testing::request_of(launch_payload()), applications_, testing::environment_with(registry_));
  ::close(inherited);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, (Json{{"agentId", "deepseek-harness"}, {"installPath", dsh.string()}, {"launched", true}}));
  EXPECT_TRUE(applications_.started().empty());

  // The launch answers without waiting for the child to finish, so the record may appear only
  // later.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(box_.root / "record"); }));
  // The script prints one argument per line, so this text means exactly one argument, `web`.
  EXPECT_EQ(recorded("args"), "web\n");
  EXPECT_EQ(recorded("home"), dsh_.home().string());
  // Each line is a descriptor number and its target. The newline put before both the list and the
  // searched text ties the match to a line start, so `10 /dev/null` cannot pass for `0 /dev/null`.
  const std::string fds = recorded("fds");
  for (const char* stream : {"0 /dev/null", "1 /dev/null", "2 /dev/null"}) {
    EXPECT_NE(("\n" + fds).find("\n" + std::string(stream) + "\n"), std::string::npos) << fds;
  }
  EXPECT_EQ(fds.find("record-marker"), std::string::npos) << fds;

  // `echo` ends the number with a newline, which has to go before it can form a /proc path:
  // "123\n" becomes "123".
  const std::string pid = recorded("pid").substr(0, recorded("pid").find('\n'));
  // A child that has ended but was not waited for keeps its /proc entry as a zombie. The entry
  // vanishing therefore shows that it was reaped, not merely that it exited.
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists("/proc/" + pid); })) << "dsh " << pid << " not reaped";
}

// Both ways to start are present here, so the result also shows that the desktop application comes
// before the command line program.
TEST_F(DshLaunch, TheDesktopApplicationIsStartedAndTheHomeIsNotUsed) {
  recording_dsh();
  const auto exe = fake_desktop();
  // The command line path refuses this relative home, as Refusals shows. Success here means the
  // home is not even checked when the desktop application is found.
  auto answer = launch_dsh(testing::request_of(Json{{"home", "relative/home"}}), applications_,
                           testing::environment_with(registry_));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, (Json{{"agentId", "deepseek-harness"}, {"installPath", exe.string()}, {"launched", true}}));
  EXPECT_EQ(applications_.started(), std::vector<std::string>{exe.string()});
  EXPECT_TRUE(opener_.opened().empty());

  // A desktop application that fails to start is reported as such; there is no falling back to the
  // `dsh` that is also installed.
  applications_.fail_with("DeepSeek Harness.exe could not be started: Permission denied");
  EXPECT_EQ(
      launch_dsh(testing::request_of(launch_payload()), applications_, testing::environment_with(registry_)).error(),
      "launch_failed: DeepSeek Harness.exe could not be started: Permission denied");
}

// The cases build on one another: nothing installed, then a working program with a bad home, then
// a program that cannot be started.
TEST_F(DshLaunch, Refusals) {
  EXPECT_EQ(
      launch_dsh(testing::request_of(launch_payload()), applications_, testing::environment_with(registry_)).error(),
      "agent_not_found: Install DeepSeek Harness first");
  recording_dsh();
  EXPECT_EQ(launch_dsh(testing::request_of(Json{{"home", "relative/home"}}), applications_,
                       testing::environment_with(registry_))
                .error(),
            "unsafe_path: An absolute data directory is required");
  // Found, but the system cannot start it.
  write_file(box_.home() / ".local/bin/dsh", "#!/nonexistent/interpreter\n");
  // The file is still there to be found, but its interpreter does not exist, so the failure comes
  // from starting it and not from the search.
  auto failed = launch_dsh(testing::request_of(launch_payload()), applications_, testing::environment_with(registry_));
  ASSERT_FALSE(failed);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(failed.error().rfind("launch_failed: ", 0), 0u) << failed.error();
  EXPECT_FALSE(std::filesystem::exists(box_.root / "record"));
}

TEST_F(DshLaunch, TheDownloadPageIsOpenedUnlessOpenIsFalse) {
  const std::string url = dsh_download_url("https://deepseek.test");
  EXPECT_EQ(url, "https://deepseek.test/harness/");
  // The agent id of the payload is not echoed: "other" goes in and the fixed id comes out.
  EXPECT_EQ(*open_dsh_download_page(Json{{"agentId", "other"}, {"open", false}}, opener_, url),
            (Json{{"agentId", "deepseek-harness"}, {"opened", false}, {"url", url}}));
  EXPECT_TRUE(opener_.opened().empty());
  // Only the boolean false holds the page back. A missing value, null and the string "false" all
  // open it.
  for (const Json& payload : {Json::object(), Json{{"open", nullptr}}, Json{{"open", "false"}}, Json{{"open", true}}}) {
    EXPECT_EQ(*open_dsh_download_page(payload, opener_, url),
              (Json{{"agentId", "deepseek-harness"}, {"opened", true}, {"url", url}}))
        << payload;
  }
  // One opening for each of the four payloads above; the earlier call with `open` false added
  // none.
  EXPECT_EQ(opener_.opened().size(), 4u);
  opener_.fail_with("no browser");
  EXPECT_EQ(open_dsh_download_page(Json::object(), opener_, url).error(), "download_failed: no browser");

  // The program's own table opens the page of the build's origin.
  testing::ProgramTable program;
  // Here the origin comes from the program's handlers and not from the test, hence the different
  // host. With `open` false the handler only answers the address.
  auto answer = dispatch_local_operation(program.handlers, "agent_download",
                                         testing::request_of(Json{{"agentId", "deepseek-harness"}, {"open", false}}),
                                         dsh_.data_dir());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->at("url"), "https://deepseek-harness.test/harness/");
}

// The report is taken again after each change to the files, so every step shows which check that
// change turns.
TEST_F(DshLaunch, TheDiagnosisChecksTheAgentTheProfileAndTheRoute) {
  box_.env.set("OPENAI_API_KEY", "");  // not looked at
  const Json payload{{"home", dsh_.home().string()}};
  // Each call builds its environment and runs the diagnosis anew, so nothing carries over from the
  // report before.
  auto diagnose = [&] {
    auto report =
        diagnose_dsh(testing::request_of(payload), testing::kTestGatewayOrigin, testing::environment_with(registry_));
    EXPECT_TRUE(report) << report.error();
    return report ? *report : Json();
  };
  auto checks = [](const Json& report) { return report.at("checks"); };

  recording_dsh();
  write_file(dsh_.profile("web"), kConnected);
  write_file(dsh_.credentials(), kKey);
  Json report = diagnose();
  EXPECT_EQ(report.at("agentId"), "deepseek-harness");
  EXPECT_EQ(report.at("home"), dsh_.home().string());
  EXPECT_EQ(report.at("detection").at("connected"), true);
  EXPECT_EQ(report.at("ok"), true);
  // Comparing the whole array also fixes the order agent, config, route, which the indexes 0 and 2
  // used further down rely on.
  EXPECT_EQ(checks(report),
            (Json::array({Json{{"id", "agent"}, {"message", "Agent executable detected"}, {"ok", true}},
                          Json{{"id", "config"},
                               {"message", "DeepSeek Harness profile exists"},
                               {"ok", true},
                               {"path", dsh_.profile("web").string()}},
                          Json{{"id", "tavro"}, {"message", "Tavro provider is active"}, {"ok", true}}})));

  // The profile and the key stay valid; the home-level patch alone breaks the route. The third
  // check then carries the conflict as its message in place of the usual text.
  write_file(dsh_.home_patch(), "- id: credentials\n  disabled: true\n");
  report = diagnose();
  EXPECT_EQ(report.at("ok"), false);
  EXPECT_EQ(checks(report)[2], (Json{{"id", "tavro"},
                                     {"message",
                                      "dsh_config_conflict: The home-level patch disables the native "
                                      "credential store"},
                                     {"ok", false}}));
  // Taken away again so that the next report differs from the first one only by the missing
  // program.
  std::filesystem::remove(dsh_.home_patch());

  // Connected, but nothing installed: not ok.
  std::filesystem::remove(box_.home() / ".local/bin/dsh");
  // The connection is judged from the configuration files, so it stays true without a program,
  // while the overall result needs both.
  report = diagnose();
  EXPECT_EQ(report.at("detection").at("connected"), true);
  EXPECT_EQ(checks(report)[0],
            (Json{{"id", "agent"}, {"message", "Agent executable was not detected"}, {"ok", false}}));
  EXPECT_EQ(report.at("ok"), false);

  // A program that is found but fails gets its own message, unlike one that was not detected.
  SearchSandbox::write_program(box_.home() / ".local/bin/dsh", "exit 1\n");
  std::filesystem::remove(dsh_.profile("web"));
  report = diagnose();
  // Without the web patch the reported path is that of the desktop profile. The message of the
  // config check stays the same when it fails, so readers must go by `ok` and not by the text.
  EXPECT_EQ(checks(report),
            (Json::array({Json{{"id", "agent"},
                               {"message", "cli_unavailable: CLI failed to start or returned an error"},
                               {"ok", false}},
                          Json{{"id", "config"},
                               {"message", "DeepSeek Harness profile exists"},
                               {"ok", false},
                               {"path", dsh_.profile("desktop").string()}},
                          Json{{"id", "tavro"}, {"message", "Tavro provider is active"}, {"ok", false}}})));

  // A bad home is an error of the whole call, not a report with failed checks.
  EXPECT_EQ(diagnose_dsh(testing::request_of(Json{{"home", "relative"}}), testing::kTestGatewayOrigin,
                         testing::environment_with(registry_))
                .error(),
            "unsafe_path: An absolute data directory is required");
}

// Feeds the report builder a bare detection answer, with no files or search involved. The warning
// is a number, so it cannot serve as a message and the usual text stays.
TEST(DshDiagnoseReport, AnAnswerWithoutAHomeReportsNull) {
  const Json report = dsh_diagnose_report(Json{{"available", true}, {"connected", true}, {"warnings", {42}}});
  EXPECT_EQ(report.at("home"), nullptr);
  // Availability and connection are enough for the overall result; the missing home only turns the
  // paths into null.
  EXPECT_EQ(report.at("ok"), true);
  EXPECT_EQ(report.at("checks")[1].at("path"), nullptr);
  EXPECT_EQ(report.at("checks")[2].at("message"), "Tavro provider is active");
}

}  // namespace
}  // namespace tavro::agents::dsh
