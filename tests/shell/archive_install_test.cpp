// The install of a Linux release archive over a real installation in a temporary
// folder: the packages are real archives, the programs in them shell scripts that
// tell their version and record their start, run as real child processes.
#include "shell/archive_install.h"

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "support/tar_builder.h"
#include "update_fixture.h"

namespace tavro::shell {
namespace {

using namespace std::chrono_literals;
using testing::tar_entry;
using testing::TarBuilder;

// The single top folder of a good package; a file packed beside it makes the package refused.
const std::string kFolder = "tavro-connect-0.2.0-linux-x86_64";

// Tells `version` when asked; otherwise records how it was started beside itself.
std::string program_telling(const std::string& version) {
  // The version is told only when `--version` is the sole argument, and that run leaves no file
  // behind. A normal start writes `$0` and the arguments, one a line, under a temporary name and
  // then renames it, so a test that sees `started` can read a complete record.
  return "#!/bin/sh\n"
         "if [ \"$#\" -eq 1 ] && [ \"$1\" = --version ]; then printf '%s\\n' '" +
         version +
         "'; exit 0; fi\n"
         "printf '%s\\n' \"$0\" \"$@\" > \"$(dirname \"$0\")/started.new\"\n"
         "mv \"$(dirname \"$0\")/started.new\" \"$(dirname \"$0\")/started\"\n";
}

// The archive's usual files, with the program given.
TarBuilder package_with(const std::string& program) {
  // Returned before it is packed, so a case can append one bad entry to an otherwise good package.
  TarBuilder builder;
  builder.folder(kFolder)
      .file(kFolder + "/tavro-connect", program, 0755)
      .file(kFolder + "/install.sh", "#!/bin/sh\n", 0755);
  return builder;
}

// Polls for at least five seconds and returns the result, which leaves the assertion to the
// caller.
template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

// Lays out an installation under a temporary home: `versions/0.1.46` holds the running program and
// the `current` link points at that folder. The updater is told the program's path and arguments,
// from which the install must work out where it is installed and how to start the next version.
class ArchiveInstallTest : public UpdateCommandsTest {
 protected:
  ArchiveInstallTest() {
    std::filesystem::create_directories(running_folder());
    testing::write_file(running_folder() / "tavro-connect", program_telling("0.1.46"));
    ::chmod((running_folder() / "tavro-connect").c_str(), 0755);
    // The target is relative to the link's own folder. The tests compare the link's raw text, so
    // an absolute target would not match.
    std::filesystem::create_directory_symlink("versions/0.1.46", root() / "current");
    // The real starter, so a successful install launches the script as a process; the rollback
    // test swaps in a fake.
    services_.updater.installer = &platform::system_installer_starter();
    services_.updater.executable = running_folder() / "tavro-connect";
    // The argument with a space shows whether arguments stay apart: it must come back as one line,
    // `two words`.
    services_.updater.arguments = {"--automation", "two words"};
  }

  std::filesystem::path root() const { return home_ / "share" / "tavro-connect"; }
  std::filesystem::path running_folder() const { return root() / "versions" / "0.1.46"; }
  std::filesystem::path current_target() const { return std::filesystem::read_symlink(root() / "current"); }

  // Every entry under the home, by its path and kind.
  std::set<std::string> snapshot() const {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
      // The link check comes first because `is_directory` follows links and would report `current`
      // as a folder. File contents are not recorded, so a test that cares about them must read the
      // file itself.
      const char kind = entry.is_symlink() ? 'l' : entry.is_directory() ? 'd' : 'f';
      entries.insert(std::string(1, kind) + " " + std::filesystem::relative(entry.path(), home_.path()).string());
    }
    return entries;
  }

  // The archive of GNU tar made from a folder that holds the program.
  std::string tar_package(const std::string& program) {
    const auto folder = packing_ / kFolder;
    testing::write_file(folder / "tavro-connect", program);
    testing::write_file(folder / "ai.tavro.connect.desktop", "[Desktop Entry]\nName=Tavro Connect\n");
    std::filesystem::permissions(folder / "tavro-connect", std::filesystem::perms(0755));
    // With `-C` the entry names start at the package folder and not at the path of the temporary
    // directory.
    const std::string command = "tar --format=ustar -C '" + packing_.path().string() + "' -czf '" +
                                (packing_ / "package.tar.gz").string() + "' " + kFolder;
    EXPECT_EQ(std::system(command.c_str()), 0);
    return testing::read_file(packing_ / "package.tar.gz");
  }

  CommandAnswer download_and_install(const std::string& package) {
    publish("0.2.0", package);
    // A failed download ends the sequence and its answer is returned, so the install is not tried
    // without a package.
    if (auto downloaded = download("0.2.0"); !downloaded) return downloaded;
    return install("0.2.0");
  }

  testing::TempDir home_;
  // Kept apart from the home so that packing does not show up in a snapshot.
  testing::TempDir packing_;
};

TEST_F(ArchiveInstallTest, UnpacksBesideTheVersionsSwitchesCurrentStartsTheNewVersionAndEnds) {
  expect_null(download_and_install(tar_package(program_telling("0.2.0"))));

  EXPECT_EQ(current_target(), "versions/0.2.0");
  EXPECT_EQ(std::filesystem::read_symlink(root() / "previous"), "versions/0.1.46");
  const auto started = root() / "versions" / "0.2.0" / "started";
  // The new program runs as its own process, so its record may appear after the install has
  // answered.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(started); }));
  const auto program = root() / "versions" / "0.2.0" / "tavro-connect";
  // The first line is the path it was started by: the version's own folder, not the `current`
  // link. The arguments follow unchanged.
  EXPECT_EQ(testing::read_file(started), program.string() + "\n--automation\ntwo words\n");
  EXPECT_EQ(lifecycle_.exits(), std::vector<int>{0});
  EXPECT_FALSE(stored().has_value());
  // The running version stays until the new one has started; nothing else is left.
  EXPECT_TRUE(std::filesystem::exists(running_folder() / "tavro-connect"));
  std::set<std::string> versions;
  for (const auto& entry : std::filesystem::directory_iterator(root() / "versions")) {
    versions.insert(entry.path().filename().string());
  }
  EXPECT_EQ(versions, (std::set<std::string>{"0.1.46", "0.2.0"}));
  struct stat info {};
  ASSERT_EQ(::stat(program.c_str(), &info), 0);
  // The mask includes the set-id and sticky bits, so the mode must be exactly 0755, with nothing
  // added or lost.
  EXPECT_EQ(info.st_mode & 07777, 0755u);

  // The new version, once it runs, removes the one it replaced; the old one could not.
  finish_archive_install(running_folder() / "tavro-connect");
  EXPECT_TRUE(std::filesystem::exists(running_folder()));
  finish_archive_install(program);
  EXPECT_FALSE(std::filesystem::exists(running_folder()));
  EXPECT_FALSE(std::filesystem::is_symlink(root() / "previous"));
  EXPECT_TRUE(std::filesystem::exists(program));
  finish_archive_install(program);  // nothing left to do
  EXPECT_TRUE(std::filesystem::exists(program));
}

TEST_F(ArchiveInstallTest, EveryRefusedPackageLeavesTheRunningVersionCurrentAndNothingBehind) {
  // Lies outside the home, where a snapshot would not notice a file written through an absolute
  // path.
  testing::TempDir outside;
  const std::string good = package_with(program_telling("0.2.0")).tar_gz();
  struct Case {
    const char* what;
    std::string package;
  };
  // Apart from the truncated one, these are well-formed archives with one thing wrong, so a
  // refusal can be traced to its rule. In the first, one `..` cancels the package folder and the
  // second climbs above the place of unpacking.
  const Case cases[] = {
      {"an entry with ..", package_with(program_telling("0.2.0")).file(kFolder + "/../../escape", "x").tar_gz()},
      {"an entry with ../ at its start", package_with(program_telling("0.2.0")).file("../escape", "x").tar_gz()},
      {"an absolute path", package_with(program_telling("0.2.0")).file((outside / "escape").string(), "x").tar_gz()},
      {"a link", package_with(program_telling("0.2.0")).add(tar_entry(kFolder + "/lib", '2', {}, "/etc")).tar_gz()},
      {"a device", package_with(program_telling("0.2.0")).add(tar_entry(kFolder + "/null", '3')).tar_gz()},
      {"a truncated archive", good.substr(0, good.size() - 100)},
      {"files outside one folder", package_with(program_telling("0.2.0")).file("README", "x").tar_gz()},
      // The unpack itself fails half-way: a file stands where a folder must go.
      {"a file in place of a folder", package_with(program_telling("0.2.0"))
                                          .file(kFolder + "/share", "x")
                                          .file(kFolder + "/share/icon", "x")
                                          .tar_gz()},
      {"no program", TarBuilder().folder(kFolder).file(kFolder + "/install.sh", "#!/bin/sh\n", 0755).tar_gz()},
      {"a program of another version", package_with(program_telling("0.1.99")).tar_gz()},
      {"a program telling more than its version", package_with(program_telling("0.2.0 (beta)")).tar_gz()},
      {"a program that cannot run", package_with("not a program\n").tar_gz()},
  };
  // Taken once for all cases, so anything a case leaves behind also fails the ones after it.
  const auto before = snapshot();
  for (const auto& c : cases) {
    expect_code(download_and_install(c.package), "updateInstallError");
    EXPECT_EQ(current_target(), "versions/0.1.46") << c.what;
    EXPECT_EQ(snapshot(), before) << c.what;
    EXPECT_FALSE(std::filesystem::exists(outside / "escape")) << c.what;
  }
  EXPECT_TRUE(lifecycle_.exits().empty());
}

TEST_F(ArchiveInstallTest, ANewVersionThatCannotStartIsRolledBack) {
  // The package itself is good; only the start of the new version fails, which is the last thing
  // that can go wrong before the program ends.
  testing::FakeInstaller refusing;
  refusing.refuse("the new version could not be started");
  services_.updater.installer = &refusing;
  const auto before = snapshot();
  expect_code(download_and_install(tar_package(program_telling("0.2.0"))), "updateInstallError");
  // One attempt proves that the install got as far as the start and did not fail earlier.
  EXPECT_EQ(refusing.starts(), 1);
  EXPECT_EQ(current_target(), "versions/0.1.46");
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(lifecycle_.exits().empty());
}

TEST_F(ArchiveInstallTest, AFolderThatABrokenUpdateLeftIsReplaced) {
  testing::write_file(root() / "versions" / "0.2.0" / "tavro-connect", "half");
  expect_null(download_and_install(tar_package(program_telling("0.2.0"))));
  EXPECT_EQ(current_target(), "versions/0.2.0");
  // The text is compared because the path existed before: a leftover `half` would pass a mere
  // existence check.
  EXPECT_EQ(testing::read_file(root() / "versions" / "0.2.0" / "tavro-connect"), program_telling("0.2.0"));
  EXPECT_EQ(lifecycle_.exits(), std::vector<int>{0});
}

TEST_F(ArchiveInstallTest, AProgramNotRunningFromItsInstallationChangesNothing) {
  testing::TempDir build_tree;
  testing::write_file(build_tree / "tavro-connect", program_telling("0.1.46"));
  testing::write_file(root() / "versions" / "0.1.40" / "tavro-connect", program_telling("0.1.40"));
  const std::filesystem::path places[] = {
      build_tree / "tavro-connect",                      // a build tree
      root() / "versions" / "0.1.40" / "tavro-connect",  // a version that is not current
      root() / "current" / "tavro-connect",              // through the link: the same as its folder, so installed
  };
  // Taken after the extra 0.1.40 folder is written, so that folder belongs to the expected state.
  const auto before = snapshot();
  const std::string package = tar_package(program_telling("0.2.0"));
  // Only the two refused places. The third is kept for last because its install succeeds and moves
  // `current`, which would spoil the comparison with `before`.
  for (std::size_t i = 0; i < 2; ++i) {
    services_.updater.executable = places[i];
    expect_code(download_and_install(package), "updateInstallError");
    EXPECT_EQ(snapshot(), before) << places[i];
  }
  // The path differs in text from the version folder but leads to the same file, so the install
  // must compare resolved locations, not strings.
  services_.updater.executable = places[2];
  expect_null(download_and_install(package));
  EXPECT_EQ(current_target(), "versions/0.2.0");
}

}  // namespace
}  // namespace tavro::shell
