/*
 * Checks the three steps of handing over to an installer: writing the package to disk, choosing
 * its command line and starting it, and then the ways this process ends or replaces itself.
 * Package tests look at names, modes and leftovers in a temporary folder. The start test runs a
 * real shell script, and the exit tests run in forked children because a successful call never
 * returns.
 */
#include "platform/installer_start.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/program_exit.h"
#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

using testing::TempDir;

std::uint32_t mode_of(const std::filesystem::path& path) {
  // lstat looks at the entry itself rather than a link's target. The mask drops the file type and
  // keeps the permission bits together with setuid, setgid and sticky.
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::vector<std::filesystem::path> entries(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) out.push_back(entry.path());
  return out;
}

TEST(InstallerPackage, IsWrittenWholeIntoAFreshOwnerOnlyFolder) {
  TempDir parent;
  // The length of 4 keeps the zero byte inside the header. Together with the 100,000 bytes after
  // it, this catches a writer that stops at a zero or after a partial write.
  const std::string bytes = std::string("MZ\0\x01", 4) + std::string(100'000, 'x');
  auto first = write_installer_package(parent.path(), "Tavro-setup.exe", bytes, true);
  auto second = write_installer_package(parent.path(), "Tavro.msi", bytes, false);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->parent_path(), second->parent_path());
  EXPECT_EQ(first->parent_path().parent_path(), parent.path());
  EXPECT_EQ(first->filename(), "Tavro-setup.exe");
  EXPECT_EQ(testing::read_file(*first), bytes);
  EXPECT_EQ(mode_of(first->parent_path()), 0700u);
  // The last argument decides the owner's execute bit: 0700 for the package that is run directly,
  // 0600 for the one another program opens.
  EXPECT_EQ(mode_of(*first), 0700u);
  EXPECT_EQ(mode_of(*second), 0600u);
}

TEST(InstallerPackage, NamesThatAreNotPlainAndFoldersThatCannotTakeItFailLeavingNothing) {
  TempDir parent;
  // Each of these would be no file name of its own inside the new folder: empty, the folder
  // itself, its parent, or a path further down.
  for (const char* name : {"", ".", "..", "a/b-setup.exe"}) {
    auto written = write_installer_package(parent.path(), name, "bytes", false);
    EXPECT_FALSE(written) << name;
  }
  // The listing also shows that a refused name leaves no empty folder behind.
  EXPECT_TRUE(entries(parent.path()).empty());
  auto missing = write_installer_package(parent / "missing", "T.msi", "bytes", false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
}

TEST(InstallerCommand, ThePassiveModeOfEachKind) {
  // An NSIS package is itself the program to run, whereas an MSI file is data and has to be passed
  // to msiexec.
  const auto nsis = passive_installer_command(InstallerKind::Nsis, "/tmp/d/T-setup.exe");
  EXPECT_EQ(nsis.program, "/tmp/d/T-setup.exe");
  EXPECT_EQ(nsis.arguments, std::vector<std::string>{"/P"});
  const auto msi = passive_installer_command(InstallerKind::WindowsInstaller, "/tmp/d/T.msi");
  EXPECT_EQ(msi.program, "msiexec.exe");
  EXPECT_EQ(msi.arguments, (std::vector<std::string>{"/i", "/tmp/d/T.msi", "/passive"}));
}

TEST(InstallerStart, TheSystemStarterRunsAProgramAndRefusesOneThatCannotRun) {
  TempDir dir;
  const auto marker = dir / "ran";
  const auto script = dir / "installer.sh";
  testing::write_file(script, "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/ran\"\n");
  ::chmod(script.c_str(), 0700);
  auto started = system_installer_starter().start({script.string(), {"/P"}});
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(*started, InstallerOutcome::Started);
  // start returns without waiting for the program to finish, so the marker is polled for up to 400
  // times 10 ms, about four seconds.
  for (int i = 0; i < 400 && !std::filesystem::exists(marker); ++i) ::usleep(10'000);
  EXPECT_EQ(testing::read_file(marker), "/P\n");

  // A Windows program is no program here.
  const auto exe = dir / "Tavro-setup.exe";
  testing::write_file(exe, std::string("MZ\x90\0", 4));
  ::chmod(exe.c_str(), 0700);
  EXPECT_FALSE(system_installer_starter().start({exe.string(), {"/P"}}));
  EXPECT_FALSE(system_installer_starter().start({"msiexec.exe", {"/i", exe.string(), "/passive"}}));
}

// In a child process, so the test program itself goes on.
int exit_status_of(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  // The child must never return into the test runner, or the remaining tests would run twice.
  // _exit also skips the exit handlers and buffered output copied from the parent; 99 means the
  // body came back unexpectedly.
  if (pid == 0) {
    body();
    ::_exit(99);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and gives -1, which no expected value matches.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramExit, EndsWithTheCodeAndRestartsTheGivenExecutable) {
  EXPECT_EQ(running_executable(), std::filesystem::read_symlink("/proc/self/exe"));
  EXPECT_EQ(exit_status_of([] { end_process(3); }), 3);
  // The shell replaces the child under the same process id, so waitpid sees its exit code 7. The
  // first list entry is the program's own name, as in argv.
  EXPECT_EQ(exit_status_of([] { (void)restart_program("/bin/sh", {"sh", "-c", "exit 7"}); }), 7);
  EXPECT_EQ(exit_status_of([] {
              // A failed restart returns to its caller, and the code 5 tells that apart from
              // falling through to 99.
              if (!restart_program("/nonexistent/tavro", {"tavro"})) ::_exit(5);
            }),
            5);
}

}  // namespace
}  // namespace tavro::platform
