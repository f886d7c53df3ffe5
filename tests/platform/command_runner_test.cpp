/*
 * Starts real child processes and checks what the runner reports about them and what it leaves
 * behind. A test usually writes a small shell script into a temporary directory, wraps it with
 * command_for and runs it; the result is either the captured output or a failure, which outcome_of
 * turns into a short code. Scripts that leave processes behind write their numbers into a file
 * named by the first argument, and the test looks these up through kill and /proc, which ties it
 * to Linux.
 */
#include "platform/command_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;
using tavro::testing::read_file;
using tavro::testing::TempDir;
using tavro::testing::write_file;

// A fake program: a shell script with the execute bit.
std::filesystem::path write_script(const TempDir& dir, std::string_view name, std::string_view body) {
  const auto path = dir / name;
  // The first line names the interpreter, which lets the kernel start the file itself, with no
  // shell in the command. The execute bit set next is needed too; without it the start fails.
  write_file(path, "#!/bin/sh\n" + std::string(body));
  ::chmod(path.c_str(), 0755);
  return path;
}

ProcessCommand command_for(const std::filesystem::path& program, std::vector<std::string> arguments = {}) {
  return ProcessCommand{program, std::move(arguments), Environment::inherited()};
}

// One second to run, 200 ms of grace for the pipes once the child has ended, and at most 65,536
// bytes of standard output.
constexpr RunLimits kShortRun{1s, 200ms, 65'536};

std::string outcome_of(const Result<CapturedOutput, RunFailure>& result) {
  return result ? std::string("ok") : std::string(outcome_code(result.error()));
}

// True once the process is gone or only a zombie waiting for its reaper; a killed
// process ends asynchronously, so this looks for a bounded while.
bool ends_soon(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    // Signal 0 sends nothing and only asks whether the process exists. A zombie still does, which
    // is why the state in /proc is read as well. 500 looks 10 ms apart make about five seconds.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The text looks like "42 (sleep) Z 1", and the name may hold brackets itself, so the last one
    // is searched: here at index 9, with the state letter at 11. If the process has just gone, the
    // text is empty and the next round notices.
    const auto close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

bool is_running(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

std::vector<pid_t> read_pids(const std::filesystem::path& file) {
  std::istringstream in(read_file(file));
  std::vector<pid_t> pids;
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

TEST(CommandRunner, QuietChildThatExitsAtOnceGivesTwoEmptyTexts) {
  TempDir dir;
  const auto result = run_command_with_timeout(command_for(write_script(dir, "quiet", "exit 0\n")), kShortRun);
  ASSERT_TRUE(result) << outcome_of(result);
  EXPECT_EQ(result->standard_output, "");
  EXPECT_EQ(result->standard_error, "");
}

TEST(CommandRunner, ReadsBothStreamsAndPassesArguments) {
  TempDir dir;
  const auto program = write_script(dir, "tool", "echo \"version $1\"\necho 'a warning' >&2\n");
  const auto result = run_command_with_timeout(command_for(program, {"--version"}), kShortRun);
  ASSERT_TRUE(result) << outcome_of(result);
  EXPECT_EQ(result->standard_output, "version --version\n");
  EXPECT_EQ(result->standard_error, "a warning\n");
}

TEST(CommandRunner, CutsEachStreamAtItsLimitAndLetsTheChildFinish) {
  TempDir dir;
  // 300 KB on each stream, far more than a pipe holds: the child only reaches its
  // end (and exit 0) when both are drained past their limits.
  const auto program = write_script(dir, "chatty",
                                    "head -c 300000 /dev/zero | tr '\\0' 'o'\n"
                                    "head -c 300000 /dev/zero | tr '\\0' 'e' >&2\n"
                                    "echo finished > \"$1\"\n");
  const auto marker = dir / "finished";
  // The 1,000 applies to standard output alone; standard error is cut at kStderrLimit.
  const auto result = run_command_with_timeout(command_for(program, {marker.string()}), RunLimits{5s, 200ms, 1'000});
  ASSERT_TRUE(result) << outcome_of(result);
  EXPECT_EQ(result->standard_output, std::string(1'000, 'o'));
  EXPECT_EQ(result->standard_error, std::string(kStderrLimit, 'e'));
  EXPECT_EQ(read_file(marker), "finished\n");
}

TEST(CommandRunner, SequenceCutAtTheLimitDecodesToReplacementCharacter) {
  TempDir dir;
  const auto program = write_script(dir, "accents", "printf '\\303\\251\\303\\251'\n");  // "éé"
  // Three bytes end in the middle of the second letter: C3 A9 C3. The lone C3 becomes EF BF BD, so
  // the text is five bytes long: the limit counts the bytes read, not those after decoding.
  const auto result = run_command_with_timeout(command_for(program), RunLimits{1s, 200ms, 3});
  ASSERT_TRUE(result) << outcome_of(result);
  EXPECT_EQ(result->standard_output, "\xC3\xA9\xEF\xBF\xBD");
}

TEST(CommandRunner, NonZeroExitIsCommandFailedAndKeepsNothing) {
  TempDir dir;
  const auto program = write_script(dir, "broken", "echo 1.2.3\nexit 1\n");
  EXPECT_EQ(outcome_of(run_command_with_timeout(command_for(program), kShortRun)), "command_failed");
}

TEST(CommandRunner, ChildKilledBySignalIsCommandFailed) {
  TempDir dir;
  // $$ is the shell's own process number, so the script ends by a signal and has no exit code to
  // report.
  const auto program = write_script(dir, "crash", "kill -9 $$\n");
  EXPECT_EQ(outcome_of(run_command_with_timeout(command_for(program), kShortRun)), "command_failed");
}

TEST(CommandRunner, GrandchildHoldingThePipeIsLeftAloneAfterTheGrace) {
  TempDir dir;
  const auto pid_file = dir / "grandchild";
  // The sleep inherits the script's output pipes and holds them open for up to 30 s after the
  // script has ended, so the end of the pipes cannot serve as the sign that the run is over.
  const auto program = write_script(dir, "starter",
                                    "sleep 30 &\n"
                                    "echo $! > \"$1\"\n"
                                    "echo started\n");
  // Were the run to wait for the pipes to end, it would answer "timeout" at 10 s.
  const auto result =
      run_command_with_timeout(command_for(program, {pid_file.string()}), RunLimits{10s, 200ms, 65'536});
  ASSERT_TRUE(result) << outcome_of(result);
  EXPECT_EQ(result->standard_output, "started\n");
  const auto pids = read_pids(pid_file);
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_TRUE(is_running(pids[0]));
  ::kill(pids[0], SIGKILL);
}

TEST(CommandRunner, SleepingTreeIsKilledWholeAtTheDeadline) {
  TempDir dir;
  const auto pid_file = dir / "tree";
  // The child, a grandchild in its process group, and one that left the group
  // (setsid), which only the walk over parents finds.
  const auto program = write_script(dir, "sleeper",
                                    "sleep 60 &\n"
                                    "echo $! >> \"$1\"\n"
                                    "setsid sleep 60 &\n"
                                    "echo $! >> \"$1\"\n"
                                    "echo $$ >> \"$1\"\n"
                                    "wait\n");
  const auto started = std::chrono::steady_clock::now();
  const auto result = run_command_with_timeout(command_for(program, {pid_file.string()}), RunLimits{1s, 500ms, 65'536});
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(outcome_of(result), "timeout");
  EXPECT_GE(elapsed, 1s);
  const auto pids = read_pids(pid_file);
  // The numbers stand in the order the script wrote them: the group member, the one that left the
  // group, the child itself, so pids[2] below is the child. The script's final wait keeps it alive
  // until the deadline.
  ASSERT_EQ(pids.size(), 3u);
  for (const pid_t pid : pids) EXPECT_TRUE(ends_soon(pid)) << pid;
  // The child itself was reaped: not even a zombie is left of it.
  EXPECT_TRUE(::kill(pids[2], 0) != 0 && errno == ESRCH);
}

TEST(CommandRunner, ProgramThatCannotStartIsSpawnFailed) {
  TempDir dir;
  write_file(dir / "not-executable", "#!/bin/sh\nexit 0\n");
  ::chmod((dir / "not-executable").c_str(), 0644);
  for (const auto& program : {dir / "missing", dir / "not-executable", dir.path()}) {
    EXPECT_EQ(outcome_of(run_command_with_timeout(command_for(program), kShortRun)), "spawn_failed") << program;
  }
}

TEST(CommandRunner, RelativeProgramPathIsNeverStarted) {
  TempDir dir;
  const auto program = write_script(dir, "here", "exit 0\n");
  // The file exists relative to the working directory, and "sh" on PATH: neither
  // is looked up.
  const auto previous = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back before any result is
  // checked and only the two runs happen inside it.
  std::filesystem::current_path(dir.path());
  const auto from_working_dir = run_command_with_timeout(command_for("here"), kShortRun);
  const auto dotted = run_command_with_timeout(command_for("./here"), kShortRun);
  std::filesystem::current_path(previous);
  EXPECT_EQ(outcome_of(from_working_dir), "spawn_failed");
  EXPECT_EQ(outcome_of(dotted), "spawn_failed");
  EXPECT_EQ(outcome_of(run_command_with_timeout(command_for("sh", {"-c", "exit 0"}), kShortRun)), "spawn_failed");
}

TEST(CommandRunner, NoDescriptorOfTheParentReachesTheChild) {
  TempDir dir;
  const auto secret = dir / "held-open.lock";
  write_file(secret, "lock");
  // Opened without close-on-exec, as a careless descriptor would be, at a high
  // number and at the lowest free one.
  const int low = ::open(secret.c_str(), O_RDONLY);
  ASSERT_GE(low, 0);
  // dup2 leaves close-on-exec off on the new number, so 57 would pass into the child unless the
  // runner sees to it.
  ASSERT_EQ(::dup2(low, 57), 57);
  // Inside the command substitution $$ is still the script's own shell, so the listing shows its
  // descriptors and not those of readlink.
  const auto program = write_script(dir, "lister",
                                    "for fd in /proc/$$/fd/*; do\n"
                                    "  echo \"${fd##*/} $(readlink \"$fd\")\"\n"
                                    "done\n");
  const auto result = run_command_with_timeout(command_for(program), kShortRun);
  ::close(low);
  ::close(57);
  ASSERT_TRUE(result) << outcome_of(result);
  const std::string& listing = result->standard_output;
  // The name catches a copy under any number; the next check catches number 57 whatever it points
  // to.
  EXPECT_EQ(listing.find("held-open.lock"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("\n57 "), std::string::npos) << listing;
  EXPECT_NE(listing.find("0 /dev/null\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("1 pipe:"), std::string::npos) << listing;
  EXPECT_NE(listing.find("2 pipe:"), std::string::npos) << listing;
}

TEST(CommandRunner, ChildGetsExactlyTheGivenEnvironment) {
  Environment environment;
  environment.set("ALPHA", "1");
  environment.set("BETA", "two words=and more");
  // env is started directly, since a shell could add variables of its own. The value of BETA holds
  // an equals sign: only the first one in an entry parts the name from the value.
  const auto result = run_command_with_timeout(ProcessCommand{"/usr/bin/env", {}, std::move(environment)}, kShortRun);
  ASSERT_TRUE(result) << outcome_of(result);
  EXPECT_EQ(result->standard_output, "ALPHA=1\nBETA=two words=and more\n");
}

TEST(CommandRunner, InheritedEnvironmentWithChanges) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  auto environment = Environment::inherited();
  environment.remove("HOME");
  environment.set("TAVRO_RUNNER_TEST", "set");
  const auto result = run_command_with_timeout(ProcessCommand{"/usr/bin/env", {}, std::move(environment)}, kShortRun);
  ASSERT_TRUE(result) << outcome_of(result);
  EXPECT_EQ(result->standard_output.find("\nHOME="), std::string::npos);
  EXPECT_NE(result->standard_output.find("TAVRO_RUNNER_TEST=set\n"), std::string::npos);
  // The running process itself is unchanged.
  EXPECT_STREQ(std::getenv("HOME"), home);
  EXPECT_EQ(std::getenv("TAVRO_RUNNER_TEST"), nullptr);
}

TEST(CommandRunner, CommandThatCannotBePassedIsSpawnFailed) {
  Environment bad_name;
  // Passed on, this would read "A=B=c", the variable A with the value "B=c". The argument with a
  // zero byte below would arrive cut to "a". Both are refused, not altered.
  bad_name.set("A=B", "c");
  EXPECT_EQ(outcome_of(run_command_with_timeout(ProcessCommand{"/usr/bin/env", {}, bad_name}, kShortRun)),
            "spawn_failed");
  EXPECT_EQ(outcome_of(run_command_with_timeout(ProcessCommand{"/usr/bin/env", {std::string("a\0b", 3)}, Environment{}},
                                                kShortRun)),
            "spawn_failed");
}

TEST(CommandRunner, StandardInputIsTheNullDevice) {
  TempDir dir;
  // With the test's own standard input, cat might wait until the deadline; the null device ends at
  // once.
  const auto program = write_script(dir, "reader", "cat\necho end\n");
  const auto result = run_command_with_timeout(command_for(program), kShortRun);
  ASSERT_TRUE(result) << outcome_of(result);
  EXPECT_EQ(result->standard_output, "end\n");
}

TEST(RunCaptureOutput, TrimsAndDropsByteOrderMarks) {
  TempDir dir;
  struct Case {
    std::string printed;
    std::optional<std::string> expected;
  };
  // \357\273\277 is the byte order mark in octal, turned into bytes by the script's printf. In the
  // second case a space and two marks are stripped from the front, while the space inside "x y"
  // stays. When nothing is left the result is no value, not an empty text.
  const Case cases[] = {
      {"\\357\\273\\277  42\\r\\n", "42"},
      {" \\357\\273\\277\\357\\273\\277x y \\n", "x y"},
      {" \\t\\r\\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto program = write_script(dir, "query", "printf '" + c.printed + "'\n");
    EXPECT_EQ(run_capture_output(command_for(program)), c.expected) << c.printed;
  }
}

TEST(RunCaptureOutput, FailureGivesNothing) {
  TempDir dir;
  EXPECT_EQ(run_capture_output(command_for(write_script(dir, "fails", "echo 3\nexit 2\n"))), std::nullopt);
  EXPECT_EQ(run_capture_output(command_for(dir / "missing")), std::nullopt);
}

TEST(PowershellPath, JoinsTheRelativePathOntoSystemRoot) {
  // Without a root, C:\Windows is used. A backslash is added only when the root does not already
  // end in a separator of either kind, and the root's own separators are kept. An empty root
  // leaves a relative path.
  EXPECT_EQ(powershell_path_under(std::nullopt), "C:\\Windows\\System32/WindowsPowerShell/v1.0/powershell.exe");
  EXPECT_EQ(powershell_path_under("D:\\Win"), "D:\\Win\\System32/WindowsPowerShell/v1.0/powershell.exe");
  EXPECT_EQ(powershell_path_under("D:\\Win\\"), "D:\\Win\\System32/WindowsPowerShell/v1.0/powershell.exe");
  EXPECT_EQ(powershell_path_under("D:/Win/"), "D:/Win/System32/WindowsPowerShell/v1.0/powershell.exe");
  EXPECT_EQ(powershell_path_under(""), "System32/WindowsPowerShell/v1.0/powershell.exe");
}

TEST(PowershellPath, IsNeverStartedOnLinux) {
  if (std::getenv("SystemRoot") != nullptr) GTEST_SKIP() << "SystemRoot is set here";
  // On Linux a path that begins with a drive letter has no leading slash and is therefore
  // relative, and the runner refuses relative programs. A SystemRoot from the environment could
  // make the path absolute, hence the skip above.
  EXPECT_FALSE(powershell_path().is_absolute());
  EXPECT_EQ(run_capture_output(ProcessCommand{powershell_path(), {"-NoLogo"}, Environment::inherited()}), std::nullopt);
}

}  // namespace
}  // namespace tavro::platform
