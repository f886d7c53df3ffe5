/*
 * Runs small shell scripts in place of a real command-line agent and checks what version detection
 * makes of their output, exit code and run time. The fixture fixes PATH and writes the script; the
 * probe runs it and returns a whole VersionInfo, so one comparison covers version, source, kind
 * and status. The last test goes the full way, from a search by name through the probe to the JSON
 * answer.
 */
#include <gtest/gtest.h>

#include "agents/search_path.h"
#include "agents/version_detection.h"
#include "fakes/fake_registry.h"
#include "support/search_sandbox.h"
#include "support/test_environment.h"

namespace tavro::agents {
namespace {

using tavro::testing::FakeRegistry;
using tavro::testing::read_file;
using tavro::testing::SearchSandbox;

class CliVersion : public ::testing::Test {
 protected:
  // A fixed PATH makes the exact search path asserted below predictable and still lets the scripts
  // find tools such as sleep.
  CliVersion() { box_.env.set("PATH", "/usr/bin:/bin"); }

  // A fake command-line agent in its own folder.
  std::filesystem::path cli(const std::string& body) {
    // Every call writes to the same path, so a new body replaces the one before it; probe a script
    // before writing the next.
    return SearchSandbox::write_program(box_.root / "agent" / "codex", body);
  }
  VersionInfo probe(const std::filesystem::path& exe) {
    return detect_cli_version(exe, testing::environment_with(registry_));
  }

  SearchSandbox box_;
  FakeRegistry registry_;
};

VersionInfo cli_ok(const char* version) { return VersionInfo::found("cli", version, "cli-command", "application"); }
VersionInfo cli_missing(const char* status) { return VersionInfo::missing("cli", status); }

TEST_F(CliVersion, EachOutcomeOfTheProbe) {
  // Both streams are searched: a version on stderr counts even when stdout holds text without one.
  // Wording matters: "version: 1.5.2" is accepted, "version is 1.2.3 today" is not. A non-zero
  // exit wins over a good version line.
  const std::vector<std::pair<std::string, VersionInfo>> cases = {
      {"echo 'codex-cli 0.46.0'\n", cli_ok("0.46.0")},
      {"echo 'Claude Code, version 2.1.3' >&2\n", cli_ok("2.1.3")},
      {"printf '\\033[1;32mkimi\\033[0m version: 1.5.2\\n'\n", cli_ok("1.5.2")},
      {"echo 'warming up'\necho 'v0.9.1'\n", cli_ok("0.9.1")},
      {"echo 'no version here' \necho '1.2.3' >&2\n", cli_ok("1.2.3")},
      {"echo 'codex version is 1.2.3 today'\n", cli_missing("unrecognized_output")},
      {"echo '0.0.0'\n", cli_missing("unrecognized_output")},
      {"printf '\\033[0m'\n", cli_missing("unrecognized_output")},  // escapes count as output
      {"exit 0\n", cli_missing("empty_output")},
      {"printf '  \\n\\t\\n'\nprintf ' ' >&2\n", cli_missing("empty_output")},
      {"echo 'codex-cli 0.46.0'\nexit 1\n", cli_missing("command_failed")},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(probe(cli(body)), expected) << body;
}

TEST_F(CliVersion, AProgramThatCannotStartAndOneThatHangs) {
  // This text would print 1.2.3 if it ran, so spawn_failed shows that it did not.
  tavro::testing::write_file(box_.root / "plain", "#!/bin/sh\necho 1.2.3\n");
  EXPECT_EQ(probe(box_.root / "plain"), cli_missing("spawn_failed"));
  EXPECT_EQ(probe(box_.root / "missing"), cli_missing("spawn_failed"));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(probe(cli("sleep 30\n")), cli_missing("timeout"));
  // A lower bound alone: a slow program must get at least three seconds before the probe reports
  // timeout.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(CliVersion, NoProgramIsNotInstalled) {
  EXPECT_EQ(detect_cli_version(std::nullopt, testing::environment_with(registry_)), cli_missing("not_installed"));
}

TEST_F(CliVersion, TheProbeGetsVersionAloneAndTheSearchPath) {
  const auto record = box_.root / "record";
  // The script ends every argument with a bar, so "--version|" proves there was exactly one. It
  // still prints a version, because the probe itself must succeed.
  const auto exe =
      cli("printf '%s|' \"$@\" > '" + record.string() + "'\necho \"$PATH\" >> '" + record.string() + "'\necho 1.0.0\n");
  EXPECT_EQ(probe(exe), cli_ok("1.0.0"));
  // Order counts: the program's own folder, the inherited PATH, folders under home, then those
  // under data.
  EXPECT_EQ(read_file(record),
            "--version|" + exe.parent_path().string() + ":/usr/bin:/bin:" + (box_.home() / ".local/bin").string() +
                ":" + (box_.home() / ".cargo/bin").string() + ":" + (box_.home() / ".bun/bin").string() + ":" +
                (box_.home() / ".volta/bin").string() + ":" + (box_.home() / ".kimi-code/bin").string() + ":" +
                (box_.home() / "scoop/shims").string() + ":" + (box_.data() / "npm").string() + ":" +
                (box_.data() / "pnpm").string() + ":" + (box_.data() / "Volta/bin").string() + ":" +
                (box_.data() / "Yarn/bin").string() + ":" + (box_.data() / "Programs/claude").string() + ":" +
                (box_.data() / "Programs/OpenAI/Codex/bin").string() + "\n");
}

TEST_F(CliVersion, FoundThroughTheSearchPath) {
  const auto exe = SearchSandbox::write_program(box_.home() / ".local/bin/kimi", "echo 'kimi-code 1.0.0'\n");
  const auto found = find_executable("kimi", testing::environment_with(registry_));
  ASSERT_EQ(found, exe);
  Json answer = Json::object();
  serialize_version_info(detect_cli_version(found, testing::environment_with(registry_)), answer);
  EXPECT_EQ(answer, (Json{{"version", "1.0.0"},
                          {"versionSource", "cli-command"},
                          {"versionKind", "application"},
                          {"versionTarget", "cli"},
                          {"versionStatus", "ok"}}));
}

}  // namespace
}  // namespace tavro::agents
