/*
 * Tests how the list of folders to search is put together, and how it is used to expand variables,
 * find a program and give a child process its PATH. The inputs are environment variables set
 * through box.env, a FakeRegistry, and the home and data folders of a SearchSandbox.
 * extended_search_path reports its entries unfiltered, while find_executable and
 * command_with_search_path pass over those that are not absolute. known_folder_entries supplies
 * the tail of the list, so that tests can compare whole lists.
 */
#include "agents/search_path.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "fakes/fake_registry.h"
#include "platform/command_runner.h"
#include "support/search_sandbox.h"
#include "support/test_environment.h"

namespace tavro::agents {
namespace {

using platform::RegistryRoot;
using tavro::testing::FakeRegistry;
using tavro::testing::SearchSandbox;
using Paths = std::vector<std::filesystem::path>;

// This key is read under CurrentUser and the next one under LocalMachine, each for its value named
// "Path".
constexpr std::string_view kUserEnvironment = "Environment";
constexpr std::string_view kMachineEnvironment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// The order is part of the expectation, since the lists are compared element by element: folders
// under home first, then those under data. Whether a folder exists is not looked at.
Paths known_folder_entries(const SearchSandbox& box) {
  Paths entries;
  for (const char* relative : {".local/bin", ".cargo/bin", ".bun/bin", ".volta/bin", ".kimi-code/bin", "scoop/shims"}) {
    entries.push_back(box.home() / relative);
  }
  entries.push_back(box.data() / "npm");
  for (const char* relative : {"pnpm", "Volta/bin", "Yarn/bin", "Programs/claude", "Programs/OpenAI/Codex/bin"}) {
    entries.push_back(box.data() / relative);
  }
  return entries;
}

// Takes the first list by value, so it can append to it and leave the caller's list alone.
Paths concat(Paths first, const Paths& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// PATH comes first, then the user's registry value, the machine's, the tool variables and the
// known folders. Nothing is filtered: "/p1::relative" gives three entries, the middle one empty.
// The empty NVM_SYMLINK adds none. VOLTA_HOME gains "/bin" and SCOOP_GLOBAL "/shims", while
// PNPM_HOME and NVM_HOME are taken as they stand.
TEST(ExtendedSearchPath, ListsEverySourceInItsOrder) {
  SearchSandbox box;
  box.env.set("PATH", "/p1::relative");
  box.env.set("TAVRO_TEST_TOOLS", "/tools");
  box.env.set("PNPM_HOME", "/pnpm");
  box.env.set("NVM_SYMLINK", "");
  box.env.set("NVM_HOME", "/nvm");
  box.env.set("VOLTA_HOME", "/volta");
  box.env.set("SCOOP_GLOBAL", "/scoop-global");
  FakeRegistry registry;
  registry.set_value(RegistryRoot::CurrentUser, kUserEnvironment, "Path", "%TAVRO_TEST_TOOLS%/bin:%TAVRO_UNSET_VAR%/x");
  registry.set_value(RegistryRoot::LocalMachine, kMachineEnvironment, "Path", "/machine");

  const Paths expected = concat({"/p1", "", "relative", "/tools/bin", "%TAVRO_UNSET_VAR%/x", "/machine", "/pnpm",
                                 "/nvm", "/volta/bin", "/scoop-global/shims"},
                                known_folder_entries(box));
  EXPECT_EQ(extended_search_path(testing::environment_with(registry)), expected);
}

// An unset PATH adds nothing, not even an empty entry. An unreadable key, and a key without a
// value named Path, are passed over without an error, which leaves the known folders alone.
TEST(ExtendedSearchPath, SkipsWhatIsUnsetOrUnreadable) {
  SearchSandbox box;
  box.env.unset("PATH");
  FakeRegistry registry;
  registry.set_value(RegistryRoot::CurrentUser, kUserEnvironment, "Path", "/never-read");
  // The value is stored before the key is made unreadable, so a lookup that got past the failure
  // would show up as "/never-read".
  registry.make_unreadable(RegistryRoot::CurrentUser, kUserEnvironment);
  registry.set_value(RegistryRoot::LocalMachine, kMachineEnvironment, "Other", "/not-the-path-value");
  EXPECT_EQ(extended_search_path(testing::environment_with(registry)), known_folder_entries(box));
}

// A reference is replaced when its variable is set, even to nothing, so "<%TAVRO_EMPTY%>" becomes
// "<>". The byte 0xFF cannot occur in UTF-8, and a reference to a value holding it stays in the
// text as if the variable were unset.
TEST(ExpandEnvVars, ReplacesSetVariablesAndKeepsTheRest) {
  SearchSandbox box;
  box.env.set("TAVRO_A", "alpha");
  box.env.set("TAVRO_NESTED", "[%TAVRO_A%]");
  box.env.set("TAVRO_EMPTY", "");
  box.env.set("TAVRO_INVALID", "bad\xFF");
  box.env.unset("TAVRO_UNSET");
  // In "%%TAVRO_A%" the first two signs enclose no name, so the first one stays and the second
  // opens the reference, giving "%alpha". The nested case needs two passes: first "[%TAVRO_A%]",
  // then "[alpha]".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain text", "plain text"},
      {"%TAVRO_A%/bin", "alpha/bin"},
      {"%TAVRO_A%%TAVRO_A%", "alphaalpha"},
      {"%TAVRO_UNSET%/x", "%TAVRO_UNSET%/x"},
      {"%TAVRO_UNSET%TAVRO_A%", "%TAVRO_UNSET%TAVRO_A%"},  // matches do not overlap
      {"100%%", "100%%"},
      {"%%TAVRO_A%", "%alpha"},
      {"%TAVRO_A", "%TAVRO_A"},
      {"%TAVRO_NESTED%", "[alpha]"},
      {"<%TAVRO_EMPTY%>", "<>"},
      {"%TAVRO_INVALID%", "%TAVRO_INVALID%"},
      {"%tavro_a%", "%tavro_a%"},  // the variable names of this system are case-sensitive
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(expand_env_vars(text, agents::system_agent_environment()), expected) << text;
}

TEST(ExpandEnvVars, StopsAfterEightPasses) {
  SearchSandbox box;
  // TAVRO_CHAIN_n refers to TAVRO_CHAIN_n+1; each pass resolves one step.
  for (int i = 1; i <= 9; ++i) {
    box.env.set("TAVRO_CHAIN_" + std::to_string(i), "%TAVRO_CHAIN_" + std::to_string(i + 1) + "%");
  }
  box.env.set("TAVRO_CHAIN_10", "end");
  // From 3, the seventh pass gives "%TAVRO_CHAIN_10%" and the eighth gives "end". Starting at 2
  // takes one pass more, so the last reference is left standing.
  EXPECT_EQ(expand_env_vars("%TAVRO_CHAIN_3%", agents::system_agent_environment()), "end");  // eight steps
  EXPECT_EQ(expand_env_vars("%TAVRO_CHAIN_2%", agents::system_agent_environment()), "%TAVRO_CHAIN_10%");
  // A value that refers to itself ends after the passes too.
  box.env.set("TAVRO_SELF", "x%TAVRO_SELF%");
  // Each pass puts one more "x" in front of the reference, hence eight of them.
  EXPECT_EQ(expand_env_vars("%TAVRO_SELF%", agents::system_agent_environment()), "xxxxxxxx%TAVRO_SELF%");
}

TEST(FindExecutable, TheFirstStartableFileOnAnAbsoluteEntryWins) {
  SearchSandbox box;
  const auto root = box.root.path();
  // Entries that hold something named codex that cannot be started.
  std::filesystem::create_directories(root / "dir-entry" / "codex");
  tavro::testing::write_file(root / "plain" / "codex", "#!/bin/sh\n");
  std::filesystem::create_directories(root / "dangling");
  std::filesystem::create_symlink(root / "nowhere", root / "dangling" / "codex");
  const auto first = SearchSandbox::write_program(root / "first" / "codex", "exit 0\n");
  SearchSandbox::write_program(root / "second" / "codex", "exit 0\n");
  // The unusable entries stand before the good ones, so the search has to step over each of them,
  // and "second" shows that it stops at the first match.
  box.env.set("PATH", "relative:" + (root / "dir-entry").string() + ":" + (root / "plain").string() + ":" +
                          (root / "dangling").string() + ":" + (root / "first").string() + ":" +
                          (root / "second").string());
  FakeRegistry registry;
  EXPECT_EQ(find_executable("codex", testing::environment_with(registry)), first);
  EXPECT_EQ(find_executable("claude", testing::environment_with(registry)), std::nullopt);
}

// The current directory holds codex both directly and in bin. Resolved against it, "." or "bin"
// would find a program, and so would the empty entry after the last colon if it were taken to mean
// the current directory.
TEST(FindExecutable, RelativeAndUnexpandedEntriesAreSkipped) {
  SearchSandbox box;
  const auto work = box.root.path() / "work";
  SearchSandbox::write_program(work / "codex", "exit 0\n");
  SearchSandbox::write_program(work / "bin" / "codex", "exit 0\n");
  box.env.set("PATH", ".:bin:");
  FakeRegistry registry;
  registry.set_value(RegistryRoot::CurrentUser, kUserEnvironment, "Path", "%TAVRO_UNSET_VAR%");
  // The current directory belongs to the whole process, so it is put back before the expectation
  // is checked.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(work);
  const auto found = find_executable("codex", testing::environment_with(registry));
  std::filesystem::current_path(previous);
  EXPECT_EQ(found, std::nullopt);
}

// This test puts neither folder on PATH: kimi is found through a known folder under home, dsh
// through the expanded registry value of the machine.
TEST(FindExecutable, FindsProgramsInRegistryPathsAndKnownFolders) {
  SearchSandbox box;
  box.env.set("TAVRO_TOOLS", (box.root.path() / "tools").string());
  FakeRegistry registry;
  registry.set_value(RegistryRoot::LocalMachine, kMachineEnvironment, "Path", "%TAVRO_TOOLS%");
  const auto kimi = SearchSandbox::write_program(box.home() / ".kimi-code/bin/kimi", "exit 0\n");
  const auto dsh = SearchSandbox::write_program(box.root.path() / "tools" / "dsh", "exit 0\n");
  EXPECT_EQ(find_executable("kimi", testing::environment_with(registry)), kimi);
  EXPECT_EQ(find_executable("dsh", testing::environment_with(registry)), dsh);
}

// The program's own folder goes first. Of "/usr/bin::relative:/bin" only the two absolute entries
// remain, and "%TAVRO_UNSET_VAR%/x" falls out because, left unexpanded, it does not start with a
// slash.
TEST(CommandWithSearchPath, ChildPathIsTheProgramFolderAndTheAbsoluteEntries) {
  SearchSandbox box;
  box.env.set("PATH", "/usr/bin::relative:/bin");
  box.env.set("PNPM_HOME", "/opt/pnpm");
  // The program prints the PATH it was started with and adds no newline, so its output can be
  // compared with the expected text directly.
  const auto program = SearchSandbox::write_program(box.root.path() / "agent" / "codex", "printf '%s' \"$PATH\"\n");
  FakeRegistry registry;
  registry.set_value(RegistryRoot::CurrentUser, kUserEnvironment, "Path", "%TAVRO_UNSET_VAR%/x:/user/bin");

  platform::ProcessCommand command = command_with_search_path(program, testing::environment_with(registry));
  EXPECT_EQ(command.program, program);
  EXPECT_TRUE(command.arguments.empty());
  std::string expected = (box.root.path() / "agent").string() + ":/usr/bin:/bin:/user/bin:/opt/pnpm";
  for (const auto& entry : known_folder_entries(box)) expected += ":" + entry.string();
  // Checked before the run, because the command is moved into it.
  EXPECT_EQ(command.environment.get("PATH"), expected);

  // The child really starts with it.
  const auto output = platform::run_command_with_timeout(std::move(command), platform::kQueryRunLimits);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->standard_output, expected);
}

// A PATH list has no way to escape a colon: "/opt/odd:name" would be read as "/opt/odd" and
// "name". One such entry is enough to leave the child with the inherited PATH as a whole, without
// the program's folder or the known folders.
TEST(CommandWithSearchPath, AnEntryHoldingTheSeparatorLeavesTheInheritedPath) {
  SearchSandbox box;
  box.env.set("PATH", "/usr/bin:/bin");
  box.env.set("PNPM_HOME", "/opt/odd:name");
  const auto program = SearchSandbox::write_program(box.root.path() / "codex", "exit 0\n");
  FakeRegistry registry;
  const platform::ProcessCommand command = command_with_search_path(program, testing::environment_with(registry));
  EXPECT_EQ(command.environment.get("PATH"), "/usr/bin:/bin");
}

}  // namespace
}  // namespace tavro::agents
