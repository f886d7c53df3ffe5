#include "platform/terminal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;

// A fake `x-terminal-emulator` alone on PATH: it writes its process id, its
// argument count and arguments, its working directory and one inherited variable
// to a file, then exits.
class FakeTerminalOnPath : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string report = (dir_ / "report").string();
    testing::write_file(dir_ / "x-terminal-emulator",
                        "#!/bin/sh\n{ echo \"$$\"; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; pwd; "
                        "echo \"$TAVRO_TERMINAL_MARK\"; } > \"" +
                            report + ".tmp\"\nmv \"" + report + ".tmp\" \"" + report + "\"\n");
    ::chmod((dir_ / "x-terminal-emulator").c_str(), 0755);
    env_.set("PATH", dir_.path().string() + ":/usr/bin:/bin");
    env_.set("TAVRO_TERMINAL_MARK", "inherited value");
  }

  // Waiting on a process we do not own: it is only ever polled.
  std::string wait_for_report() {
    for (int i = 0; i < 1000 && !std::filesystem::exists(dir_ / "report"); ++i) std::this_thread::sleep_for(10ms);
    return testing::read_file(dir_ / "report");
  }

  testing::TempDir dir_;
  testing::ScopedEnv env_;
};

TEST_F(FakeTerminalOnPath, OpensWithNoCommandInOurDirectoryAndEnvironment) {
  ASSERT_TRUE(system_terminal().open_terminal().ok());
  const std::string report = wait_for_report();
  const std::string pid = report.substr(0, report.find('\n'));
  EXPECT_EQ(report, pid + "\n0\n" + std::filesystem::current_path().string() + "\ninherited value\n");
}

TEST_F(FakeTerminalOnPath, LeavesNoZombieBehind) {
  ASSERT_TRUE(system_terminal().open_terminal().ok());
  const std::string report = wait_for_report();
  const std::filesystem::path proc = "/proc/" + report.substr(0, report.find('\n'));
  // Exited and reaped: its /proc entry goes away. A zombie would keep it.
  for (int i = 0; i < 1000 && std::filesystem::exists(proc); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(std::filesystem::exists(proc)) << testing::read_file(proc / "stat");
}

TEST(SystemTerminal, AMissingTerminalIsAnErrorWithTheSystemsText) {
  testing::TempDir empty;
  testing::ScopedEnv env;
  env.set("PATH", empty.path().string());
  const Status status = system_terminal().open_terminal();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "x-terminal-emulator could not be started: No such file or directory");
}

TEST(PowershellConsole, IsPowershellInANewConsoleWithNoCommand) {
  const ConsoleStart start = powershell_console_start("D:\\Win");
  EXPECT_EQ(start.program, "D:\\Win\\System32/WindowsPowerShell/v1.0/powershell.exe");
  EXPECT_EQ(start.arguments, (std::vector<std::string>{"-NoLogo", "-NoExit"}));
  EXPECT_EQ(start.creation_flags, 0x10u);
  EXPECT_EQ(powershell_console_start(std::nullopt).program,
            "C:\\Windows\\System32/WindowsPowerShell/v1.0/powershell.exe");
}

}  // namespace
}  // namespace tavro::platform
