#include "platform/opener.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/application_launcher.h"
#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;

// Puts a fake `xdg-open` first on PATH for the test's duration. It writes its
// arguments, one a line, to `args`, then runs the test's own ending.
class FakeOpenerOnPath : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    install_opener("exit 0\n");
    setenv("PATH", (dir_.path().string() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  void install_opener(const std::string& ending) {
    const std::string args = (dir_ / "args").string();
    testing::write_file(dir_ / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + args +
                                               ".tmp\"\nmv \"" + args + ".tmp\" \"" + args + "\"\n" + ending);
    chmod((dir_ / "xdg-open").c_str(), 0755);
  }

  std::string wait_for(const std::string& name) {
    for (int i = 0; i < 500 && !std::filesystem::exists(dir_ / name); ++i) std::this_thread::sleep_for(10ms);
    return testing::read_file(dir_ / name);
  }

  testing::TempDir dir_;
  std::string saved_path_;
};

TEST_F(FakeOpenerOnPath, TheTargetIsOneArgumentNeverAShellString) {
  ASSERT_TRUE(system_opener().open("https://tavro.example/a b;$(touch x)").ok());
  EXPECT_EQ(wait_for("args"), "https://tavro.example/a b;$(touch x)\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
}

// The opener's exit status is its verdict: xdg-open ends with 3 when no handler
// takes the address and with 4 when the handler failed.
TEST_F(FakeOpenerOnPath, AnOpenerThatFailsIsAFailureWithItsStatus) {
  struct Case {
    const char* ending;
    const char* error;  // null: opened
  };
  const Case cases[] = {
      {"exit 0\n", nullptr},
      {"exit 3\n", "xdg-open failed with exit status 3"},
      {"exit 4\n", "xdg-open failed with exit status 4"},
      {"kill -9 $$\n", "xdg-open failed with exit status 137"},
  };
  for (const auto& c : cases) {
    install_opener(c.ending);
    const Status status = system_opener().open("https://tavro.example/");
    if (c.error == nullptr) {
      EXPECT_TRUE(status.ok()) << c.ending << status.error();
    } else {
      ASSERT_FALSE(status.ok()) << c.ending;
      EXPECT_EQ(status.error(), c.error) << c.ending;
    }
  }
}

// Some openers run the browser in the foreground: one still running when the
// wait is over has taken the address, and is left to run.
TEST_F(FakeOpenerOnPath, AnOpenerStillRunningAfterTheWaitHasOpened) {
  install_opener("echo $$ > \"" + (dir_ / "pid").string() + "\"\nexec sleep 60\n");
  EXPECT_TRUE(make_system_opener(300ms)->open("https://tavro.example/").ok());
  const int pid = std::atoi(wait_for("pid").c_str());
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::kill(pid, 0), 0) << "the opener was not left running";
  ::kill(pid, SIGKILL);
}

TEST_F(FakeOpenerOnPath, AnOpenerThatIsMissingIsAFailure) {
  setenv("PATH", "/nonexistent", 1);
  const Status status = system_opener().open("https://tavro.example/");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "xdg-open could not be started: No such file or directory");
}

// A desktop application is started itself, never handed to the opener (which
// would open the executable as a file).
TEST_F(FakeOpenerOnPath, AnApplicationIsStartedItselfNotOpened) {
  const auto app = dir_ / "Apps" / "Claude" / "claude";
  testing::write_file(app, "#!/bin/sh\necho \"$#\" > \"" + (dir_ / "started").string() + ".tmp\"\nmv \"" +
                               (dir_ / "started").string() + ".tmp\" \"" + (dir_ / "started").string() + "\"\n");
  chmod(app.c_str(), 0755);
  ASSERT_TRUE(system_application_launcher().start_application(app).ok());
  EXPECT_EQ(wait_for("started"), "0\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "args")) << "xdg-open was run";

  const auto not_a_program = dir_ / "Apps" / "Codex" / "Codex.exe";
  testing::write_file(not_a_program, "MZ");
  const Status refused = system_application_launcher().start_application(not_a_program);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), not_a_program.string() + " could not be started: Permission denied (os error 13)");
  EXPECT_EQ(system_application_launcher().start_application("claude").error(),
            "claude could not be started: not an absolute path");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "args")) << "xdg-open was run";
}

TEST(StartDetached, AMissingProgramIsAnErrorWithText) {
  auto status = start_detached("tavro-no-such-program", {});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().rfind("tavro-no-such-program could not be started: ", 0), 0u);
}

}  // namespace
}  // namespace tavro::platform
