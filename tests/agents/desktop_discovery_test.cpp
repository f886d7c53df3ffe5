/*
 * Checks how the executable of a desktop agent is found on a Windows-style system, with a fake
 * registry and temporary folders in place of real installs. The first tests cover the parts: the
 * name tables of each agent, the matching of Store package names, the parsing of paths from
 * registry values and the search inside one install folder. The later tests combine them through
 * detect_desktop_app, which asks Store packages first, then registry entries of the user and of
 * the machine, and program folders last. An executable counts by its path and file type, so the
 * files made here hold only two bytes.
 */
#include "agents/desktop_discovery.h"

#include <gtest/gtest.h>

#include "fakes/fake_registry.h"
#include "support/search_sandbox.h"
#include "support/test_environment.h"

namespace tavro::agents {
namespace {

using platform::RegistryRoot;
using tavro::testing::FakeRegistry;
using tavro::testing::SearchSandbox;
using tavro::testing::write_file;
using Names = std::vector<std::string_view>;

constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;
constexpr RegistryRoot kMachine = RegistryRoot::LocalMachine;
// Has one subkey per installed package, named after the package and its version; the subkey's
// PackageRootFolder value gives the folder.
const std::string kAppx =
    "Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\Repository\\Packages";
// Ends in a backslash because the executable's name is appended directly. The keys around it have
// none, so tests add the separator themselves.
const std::string kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The view of the same key that 32-bit programs get on 64-bit Windows. Entries may stand in either
// one, so both have to be searched.
const std::string kUninstallWow = "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// std::span has no equality operator, so the list is copied into a vector that can be compared and
// printed.
Names names(std::span<const std::string_view> list) { return Names(list.begin(), list.end()); }

// Creates missing parent folders and returns the path, so a test can build a tree and keep the
// expected answer in one step.
std::filesystem::path touch(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  write_file(path, "MZ");
  return path;
}

// Counts every question asked of it; holds no keys.
class CountingRegistry final : public platform::RegistryReader {
 public:
  std::optional<std::vector<std::string>> subkey_names(RegistryRoot, std::string_view) const override {
    ++questions;
    return std::nullopt;
  }
  std::optional<std::string> string_value(RegistryRoot, std::string_view, std::string_view) const override {
    ++questions;
    return std::nullopt;
  }
  // Mutable because the reader's methods are const and still have to count.
  mutable int questions = 0;
};

// Agent ids are compared with exact case: Codex-Desktop gets empty lists, just like the command
// line agents and the empty id.
TEST(DesktopTables, NameEachDesktopAgentsFilesAndEntries) {
  EXPECT_EQ(names(agent_exe_names("workbuddy")), Names{"WorkBuddy.exe"});
  EXPECT_EQ(names(agent_display_names("workbuddy")), Names{"WorkBuddy"});
  EXPECT_EQ(names(agent_appx_prefixes("workbuddy")), Names{"tencent.workbuddy_"});
  EXPECT_EQ(names(agent_exe_names("claude-desktop")), Names{"Claude.exe"});
  EXPECT_EQ(names(agent_display_names("claude-desktop")), (Names{"Claude", "Claude Desktop"}));
  EXPECT_EQ(names(agent_appx_prefixes("claude-desktop")), (Names{"claude_", "anthropic.claude_", "claudepbc.claude_"}));
  EXPECT_EQ(names(agent_exe_names("codex-desktop")), Names{"Codex.exe"});
  EXPECT_EQ(names(agent_display_names("codex-desktop")), (Names{"Codex", "OpenAI Codex"}));
  EXPECT_EQ(names(agent_appx_prefixes("codex-desktop")), Names{"openai.codex_"});
  EXPECT_EQ(names(agent_exe_names("deepseek-harness")),
            (Names{"DeepSeek Harness.exe", "deepseek-harness.exe", "dsh-desktop.exe"}));
  EXPECT_EQ(names(agent_display_names("deepseek-harness")), (Names{"DeepSeek Harness", "deepseek-harness"}));
  EXPECT_EQ(names(agent_appx_prefixes("deepseek-harness")), Names{"deepseek.harness_"});
  for (const char* agent : {"codex-cli", "claude-cli", "kimi-code", "Codex-Desktop", ""}) {
    EXPECT_TRUE(agent_exe_names(agent).empty()) << agent;
    EXPECT_TRUE(agent_display_names(agent).empty()) << agent;
  }
}

TEST(DesktopTables, StorePackageNamesMatchTheirPrefixIgnoringCase) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"claude-desktop", "Claude_1.0.0.0_x64__pbc", true},
      {"claude-desktop", "claudex_1.0.0.0_x64__pbc", false},
      {"claude-desktop", "Anthropic.Claude_2.0_x64__a", true},
      {"claude-desktop", "ClaudePBC.Claude_2.0_x64__a", true},
      {"claude-desktop", "Claude", false},
      {"codex-desktop", "OpenAI.Codex_1.2.3.0_x64__publisherid", true},
      {"codex-desktop", "OpenAI.Codexx_1.2.3.0_x64__p", false},
      {"codex-desktop", "Claude_1.0_x64__p", false},
      {"workbuddy", "Tencent.WorkBuddy_3.1_x64__t", true},
      {"deepseek-harness", "DeepSeek.Harness_0.3.0_x64__d", true},
      {"codex-cli", "OpenAI.Codex_1.2.3.0_x64__publisherid", false},
  };
  for (const auto& [agent, name, expected] : cases) EXPECT_EQ(matches_appx_package(agent, name), expected) << name;
}

// A quoted path ends at its closing quote: commas inside are kept, and an index or arguments
// behind it are dropped. A bare path loses what follows its last comma only when that is a signed
// 32-bit number, so /a,1/Claude.exe,2 becomes /a,1/Claude.exe. 2147483647 is cut off, but
// 2147483648 is one too large and stays part of the path.
TEST(RegistryExePath, ReadsQuotedAndBarePathsWithIconIndexes) {
  SearchSandbox box;
  box.env.set("TAVRO_APPS", "/opt/apps");
  // If an unset variable were expanded to nothing, /Claude.exe would remain and pass for an
  // absolute path. The table expects no path at all.
  box.env.unset("TAVRO_UNSET");
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"\"/apps/Codex/Codex.exe\"", "/apps/Codex/Codex.exe"},
      {"  \"/apps/Codex/Codex.exe\",0  ", "/apps/Codex/Codex.exe"},
      {"\"/apps/Codex/Codex.exe\" --from-registry", "/apps/Codex/Codex.exe"},
      {"\"  /apps/Codex/Codex.exe \"", "/apps/Codex/Codex.exe"},
      {"\"/apps/a,b/Codex.exe\",1", "/apps/a,b/Codex.exe"},
      {"\"/apps/unclosed", std::nullopt},
      {"/apps/Claude/Claude.exe,0", "/apps/Claude/Claude.exe"},
      {"/apps/Claude/Claude.exe , -12 ", "/apps/Claude/Claude.exe"},
      {"/apps/Claude/Claude.exe,+3", "/apps/Claude/Claude.exe"},
      {"/apps/x.exe,-2147483648", "/apps/x.exe"},
      {"/apps/x.exe,2147483647", "/apps/x.exe"},
      {"/apps/x.exe,2147483648", "/apps/x.exe,2147483648"},
      {"/apps/x.exe,+-1", "/apps/x.exe,+-1"},
      {"/apps/x.exe,", "/apps/x.exe,"},
      {"/a,b/Claude.exe", "/a,b/Claude.exe"},
      {"/a,1/Claude.exe,2", "/a,1/Claude.exe"},
      {"%TAVRO_APPS%/Claude/Claude.exe,0", "/opt/apps/Claude/Claude.exe"},
      {"\"%TAVRO_APPS%/Codex.exe\"", "/opt/apps/Codex.exe"},
      {"%TAVRO_UNSET%/Claude.exe", std::nullopt},
      {"relative/Claude.exe", std::nullopt},
      {"C:\\Apps\\Claude\\Claude.exe,0", std::nullopt},  // not absolute on this system
      {"", std::nullopt},
      {"\"\"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    // Expands %TAVRO_APPS% from the environment, so the variables have to be set before this loop.
    const auto parsed = parse_registry_exe_path(text, agents::system_agent_environment());
    EXPECT_EQ(parsed ? std::optional<std::string>(parsed->string()) : std::nullopt, expected) << text;
  }
}

// The order is the folder itself, then app, then bin, then the app-* folders from the highest name
// down. After the app-* part the tree grows from the last choice to the first, so each new file
// has to take over from the one before.
TEST(InstallDir, FixedSubfoldersComeFirstThenAppFoldersHighestNameFirst) {
  tavro::testing::TempDir dir;
  const auto install = dir / "Codex";
  // app-1.2.0 sorts after app-1.10.0 by bytes, so it is tried first.
  touch(install / "app-1.10.0" / "Codex.exe");
  const auto app_1_2 = touch(install / "app-1.2.0" / "Codex.exe");
  std::filesystem::create_directories(install / "App-9.0.0");
  touch(install / "App-9.0.0" / "Codex.exe");  // "app-" is matched in lower case only
  // This name sorts above the other app-* names, so it would be tried first if plain files were
  // not passed over.
  write_file(install / "app-9.9.9", "a file named like a folder");
  EXPECT_EQ(find_exe_in_install_dir("codex-desktop", install), app_1_2);

  // Names are compared byte by byte up to the first difference: the 2 of app-2.0.0 beats the 1 of
  // the others, whatever follows.
  const auto app_2 = touch(install / "app-2.0.0" / "Codex.exe");
  touch(install / "app-1.9.0" / "Codex.exe");
  EXPECT_EQ(find_exe_in_install_dir("codex-desktop", install), app_2);
  const auto bare_app = touch(install / "app-" / "Codex.exe");
  EXPECT_EQ(find_exe_in_install_dir("codex-desktop", install), app_2);  // "app-" sorts first, so comes last
  // With the versioned folders gone, the search reaches the bare "app-" folder, which shows that
  // the prefix alone is accepted.
  std::filesystem::remove_all(install / "app-2.0.0");
  std::filesystem::remove_all(install / "app-1.9.0");
  std::filesystem::remove_all(install / "app-1.2.0");
  std::filesystem::remove_all(install / "app-1.10.0");
  EXPECT_EQ(find_exe_in_install_dir("codex-desktop", install), bare_app);

  const auto in_bin = touch(install / "bin" / "Codex.exe");
  EXPECT_EQ(find_exe_in_install_dir("codex-desktop", install), in_bin);
  const auto in_app = touch(install / "app" / "Codex.exe");
  EXPECT_EQ(find_exe_in_install_dir("codex-desktop", install), in_app);
  std::filesystem::create_directories(install / "Codex.exe");  // a folder is no executable
  EXPECT_EQ(find_exe_in_install_dir("codex-desktop", install), in_app);
  std::filesystem::remove(install / "Codex.exe");
  const auto top = touch(install / "Codex.exe");
  EXPECT_EQ(find_exe_in_install_dir("codex-desktop", install), top);

  EXPECT_EQ(find_exe_in_install_dir("codex-desktop", dir / "missing"), std::nullopt);
  // The folder is full of executables by now, but codex-cli has no executable names to look for.
  EXPECT_EQ(find_exe_in_install_dir("codex-cli", install), std::nullopt);
}

// The folder outweighs the name. dsh-desktop.exe is last in the agent's list, yet in the top
// folder it beats the first name in app. Within one folder the list's order decides, so
// deepseek-harness.exe then replaces it.
TEST(InstallDir, EachFolderTriesTheNamesInOrderBeforeTheNextFolder) {
  tavro::testing::TempDir dir;
  const auto later_name = touch(dir / "Harness" / "dsh-desktop.exe");
  touch(dir / "Harness" / "app" / "DeepSeek Harness.exe");
  EXPECT_EQ(find_exe_in_install_dir("deepseek-harness", dir / "Harness"), later_name);
  const auto first_name = touch(dir / "Harness" / "deepseek-harness.exe");
  EXPECT_EQ(find_exe_in_install_dir("deepseek-harness", dir / "Harness"), first_name);
  // A link to an executable counts; a dangling one does not.
  std::filesystem::create_directories(dir / "Linked");
  std::filesystem::create_symlink(dir / "nowhere", dir / "Linked" / "WorkBuddy.exe");
  EXPECT_EQ(find_exe_in_install_dir("workbuddy", dir / "Linked"), std::nullopt);
  touch(dir / "real" / "WorkBuddy.exe");
  std::filesystem::create_symlink(dir / "real" / "WorkBuddy.exe", dir / "Linked" / "app");
  EXPECT_EQ(find_exe_in_install_dir("workbuddy", dir / "Linked"), std::nullopt);  // app is a file link, not a folder
  // The answer keeps the path through the link and is not resolved to the real folder.
  std::filesystem::create_symlink(dir / "real", dir / "Linked" / "bin");
  EXPECT_EQ(find_exe_in_install_dir("workbuddy", dir / "Linked"), dir / "Linked" / "bin" / "WorkBuddy.exe");
}

// Joins a sandboxed environment with a registry that starts without entries. Tests add keys and
// detect again, so the same objects go through several stages.
class DesktopDetection : public ::testing::Test {
 protected:
  std::filesystem::path root() const { return box_.root.path(); }
  SearchSandbox box_;
  FakeRegistry registry_;
};

// The agent id has to be looked at before any source is asked, or the counter would not stay at 0.
// The last check is the counterpart: a known agent finds nothing when there are no entries.
TEST_F(DesktopDetection, AnAgentWithoutADesktopApplicationAsksNothing) {
  CountingRegistry counting;
  for (const char* agent : {"codex-cli", "claude-cli", "kimi-code", "unknown"}) {
    EXPECT_EQ(detect_desktop_app(agent, testing::environment_with(counting)), std::nullopt);
  }
  EXPECT_EQ(counting.questions, 0);
  EXPECT_EQ(detect_desktop_app("codex-desktop", testing::environment_with(registry_)), std::nullopt);
}

TEST_F(DesktopDetection, StorePackagesOfTheCurrentUser) {
  // Since Codex.exe exists here, taking the Claude package or the machine's package for
  // codex-desktop would return this file and fail the test.
  touch(root() / "other" / "Codex.exe");
  const auto package = touch(root() / "store" / "app" / "Codex.exe");
  registry_.set_value(kUser, kAppx + "\\Claude_1.0_x64__p", "PackageRootFolder", (root() / "other").string());
  // This package matches by name but has no folder value, so the search has to go on to the next
  // one.
  registry_.add_key(kUser, kAppx + "\\OpenAI.Codex_0.9.0.0_x64__nofolder");
  registry_.set_value(kUser, kAppx + "\\OpenAI.Codex_1.2.3.0_x64__publisherid", "PackageRootFolder",
                      (root() / "store").string());
  registry_.set_value(kMachine, kAppx + "\\OpenAI.Codex_9.0.0.0_x64__m", "PackageRootFolder",
                      (root() / "other").string());
  EXPECT_EQ(detect_desktop_app("codex-desktop", testing::environment_with(registry_)), package);
  EXPECT_EQ(detect_desktop_app("claude-desktop", testing::environment_with(registry_)),
            std::nullopt);  // Claude.exe is not in "other"
}

TEST_F(DesktopDetection, AppPathsDefaultValueNamesTheExecutable) {
  const auto exe = touch(root() / "Program Files" / "Codex" / "Codex.exe");
  // The user's entry names a file that does not exist. It must not end the search, which goes on
  // to the machine's entry.
  registry_.set_value(kUser, kAppPaths + "Codex.exe", "", "\"" + (root() / "missing" / "Codex.exe").string() + "\"");
  registry_.set_value(kMachine, kAppPaths + "Codex.exe", "", "\"" + exe.string() + "\"");
  EXPECT_EQ(detect_desktop_app("codex-desktop", testing::environment_with(registry_)), exe);
  // The file name is not compared for App Paths.
  const auto renamed = touch(root() / "renamed.bin");
  registry_.set_value(kUser, kAppPaths + "Codex.exe", "", renamed.string());
  EXPECT_EQ(detect_desktop_app("codex-desktop", testing::environment_with(registry_)), renamed);
  // Another value of the key is not its default value.
  registry_.set_value(kUser, kAppPaths + "Claude.exe", "Path", exe.string());
  EXPECT_EQ(detect_desktop_app("claude-desktop", testing::environment_with(registry_)), std::nullopt);
}

TEST_F(DesktopDetection, UninstallEntriesByDisplayName) {
  const auto exe = touch(root() / "Local" / "Programs" / "Claude" / "app-0.9.1" / "Claude.exe");
  box_.env.set("TAVRO_LOCAL", (root() / "Local").string());
  // Display names are compared without regard to case but are not trimmed. The leading blank rules
  // this entry out; if it matched, the decoy folder would supply the wrong executable.
  registry_.set_value(kUser, kUninstall + "\\blank", "DisplayName", " Claude");
  touch(root() / "decoy" / "Claude.exe");
  registry_.set_value(kUser, kUninstall + "\\blank", "InstallLocation", (root() / "decoy").string());
  registry_.set_value(kMachine, kUninstallWow + "\\{GUID}", "DisplayName", "claude desktop");
  // Blanks and surrounding quotes are removed, even when the quotes are uneven, and then the
  // variable is expanded. The folder found that way holds no executable itself, so the app-0.9.1
  // subfolder has to be searched.
  registry_.set_value(kMachine, kUninstallWow + "\\{GUID}", "InstallLocation",
                      "  \"\"%TAVRO_LOCAL%/Programs/Claude\"  ");
  EXPECT_EQ(detect_desktop_app("claude-desktop", testing::environment_with(registry_)), exe);
}

// An entry's icon may belong to its uninstaller, so the file name must be one of the agent's
// executable names. App Paths entries have no such condition.
TEST_F(DesktopDetection, UninstallDisplayIconMustNameAnExecutableOfTheAgent) {
  const auto uninstaller = touch(root() / "Apps" / "Claude" / "uninstall.exe");
  const auto exe = touch(root() / "Apps" / "Claude" / "Claude.exe");
  registry_.set_value(kUser, kUninstall + "\\Claude", "DisplayName", "Claude");
  // Leads to no executable, so DisplayIcon alone decides the outcome.
  registry_.set_value(kUser, kUninstall + "\\Claude", "InstallLocation", (root() / "nowhere").string());
  registry_.set_value(kUser, kUninstall + "\\Claude", "DisplayIcon", uninstaller.string() + ",0");
  EXPECT_EQ(detect_desktop_app("claude-desktop", testing::environment_with(registry_)), std::nullopt);
  registry_.set_value(kUser, kUninstall + "\\Claude", "DisplayIcon", exe.string() + ",0");
  EXPECT_EQ(detect_desktop_app("claude-desktop", testing::environment_with(registry_)), exe);
  std::filesystem::remove(exe);
  // A folder of that name satisfies the name check but is not a file.
  std::filesystem::create_directories(exe);
  EXPECT_EQ(detect_desktop_app("claude-desktop", testing::environment_with(registry_)), std::nullopt);
}

// Each step adds a source that ranks above those already present, so the answer has to change each
// time. From the top the order is Store package, the user's Uninstall entry, the machine's App
// Paths, the machine's Uninstall entry, program folders. An Uninstall entry of the user thus comes
// before App Paths of the machine.
TEST_F(DesktopDetection, SourcesAreTriedInTheirOrder) {
  const auto store = touch(root() / "store" / "WorkBuddy.exe");
  const auto user_uninstall = touch(root() / "user-uninstall" / "WorkBuddy.exe");
  const auto machine_paths = touch(root() / "machine-paths" / "WorkBuddy.exe");
  const auto machine_wow = touch(root() / "machine-wow" / "WorkBuddy.exe");
  const auto folders = touch(root() / "local" / "Programs" / "OpenAI" / "WorkBuddy" / "WorkBuddy.exe");
  box_.env.set("LOCALAPPDATA", (root() / "local").string());

  EXPECT_EQ(detect_desktop_app("workbuddy", testing::environment_with(registry_)), folders);
  registry_.set_value(kMachine, kUninstallWow + "\\wb", "DisplayName", "WorkBuddy");
  registry_.set_value(kMachine, kUninstallWow + "\\wb", "InstallLocation", (root() / "machine-wow").string());
  EXPECT_EQ(detect_desktop_app("workbuddy", testing::environment_with(registry_)), machine_wow);
  registry_.set_value(kMachine, kAppPaths + "WorkBuddy.exe", "", machine_paths.string());
  EXPECT_EQ(detect_desktop_app("workbuddy", testing::environment_with(registry_)), machine_paths);
  registry_.set_value(kUser, kUninstallWow + "\\wb", "DisplayName", "WORKBUDDY");
  registry_.set_value(kUser, kUninstallWow + "\\wb", "DisplayIcon", "\"" + user_uninstall.string() + "\"");
  EXPECT_EQ(detect_desktop_app("workbuddy", testing::environment_with(registry_)), user_uninstall);
  registry_.set_value(kUser, kAppx + "\\Tencent.WorkBuddy_1.0_x64__t", "PackageRootFolder",
                      (root() / "store").string());
  EXPECT_EQ(detect_desktop_app("workbuddy", testing::environment_with(registry_)), store);
  // A key that cannot be read is passed over.
  registry_.make_unreadable(kUser, kAppx);
  EXPECT_EQ(detect_desktop_app("workbuddy", testing::environment_with(registry_)), user_uninstall);
  // Here only the single entry cannot be read, not the list that holds it; the search goes on all
  // the same.
  registry_.make_unreadable(kUser, kUninstallWow + "\\wb");
  EXPECT_EQ(detect_desktop_app("workbuddy", testing::environment_with(registry_)), machine_paths);
}

TEST_F(DesktopDetection, ProgramFoldersFromTheEnvironment) {
  const auto codex = touch(root() / "pf" / "OpenAI" / "Codex" / "Codex.exe");
  const auto harness = touch(root() / "pf86" / "Programs" / "deepseek-harness" / "bin" / "dsh-desktop.exe");
  touch(root() / "local" / "Codex" / "Codex.exe");
  // A relative value is skipped, not resolved against the working directory, so ProgramFiles gets
  // its turn. Once the value is absolute, LOCALAPPDATA comes first.
  box_.env.set("LOCALAPPDATA", "relative/local");
  box_.env.set("ProgramFiles", (root() / "pf").string());
  box_.env.set("ProgramFiles(x86)", (root() / "pf86").string());
  EXPECT_EQ(detect_desktop_app("codex-desktop", testing::environment_with(registry_)), codex);
  EXPECT_EQ(detect_desktop_app("deepseek-harness", testing::environment_with(registry_)), harness);
  box_.env.set("LOCALAPPDATA", (root() / "local").string());
  EXPECT_EQ(detect_desktop_app("codex-desktop", testing::environment_with(registry_)),
            root() / "local" / "Codex" / "Codex.exe");
  // Empty variables contribute no folder. ProgramFiles(x86) is still set, but only the harness is
  // installed there.
  box_.env.set("LOCALAPPDATA", "");
  box_.env.set("ProgramFiles", "");
  EXPECT_EQ(detect_desktop_app("codex-desktop", testing::environment_with(registry_)), std::nullopt);
}

}  // namespace
}  // namespace tavro::agents
