/*
 * Checks three steps on plain text and Json: normalize_version on a single version,
 * parse_version_output on the output of a command, and serialize_version_info on the finished
 * record. The first two answer std::nullopt for what they refuse. The parser works line by line
 * and demands that a whole line fits, but one unsuitable line does not end the search.
 */
#include "agents/version_info.h"

#include <gtest/gtest.h>

namespace tavro::agents {
namespace {

using Maybe = std::optional<std::string>;

// Two to four numeric parts are accepted, with at most one "v" in front. Whitespace and byte order
// marks (EF BB BF) are trimmed from the ends, in either order and repeatedly. A version needs a
// digit other than zero: "0.0.0-rc+0" has none, "0.0.0-1" does.
TEST(NormalizeVersion, AcceptsDottedNumericVersionsOnly) {
  // One literal is split after its byte order mark because a hex escape takes in every hex digit
  // that follows, and would swallow the "1" of "1.0".
  const std::vector<std::pair<std::string, Maybe>> cases = {
      {"1.2.3", "1.2.3"},
      {"v1.2.3", "1.2.3"},
      {"V0.9", "0.9"},
      {"1.2.3.4", "1.2.3.4"},
      {"2.1.0-beta.1+build.7", "2.1.0-beta.1+build.7"},
      {"1.0+20240101", "1.0+20240101"},
      {"  \t1.4.2.0 \n", "1.4.2.0"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF 1.0", "1.0"},
      {" \xEF\xBB\xBF"
       "1.0",
       "1.0"},
      {"0.0.0-1", "0.0.0-1"},  // a digit from 1 to 9 in the prerelease part counts
      {"0.0.0", std::nullopt},
      {"0.0.0-rc+0", std::nullopt},
      {"1", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1.2.", std::nullopt},
      {"1.2-", std::nullopt},
      {"vv1.2", std::nullopt},
      {"1.0.0.0 (win7sp1)", std::nullopt},
      {"version 1.2", std::nullopt},
      {"1.2\n3", std::nullopt},
      {"", std::nullopt},
      {"\xEF\xBB\xBF", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_version(text), expected) << text;
}

TEST(NormalizeVersion, RefusesMoreThan128BytesEvenWhenTheExpressionMatches) {
  // The four bytes of "1.0-" and 124 letters make exactly 128.
  const std::string at_limit = "1.0-" + std::string(124, 'a');
  ASSERT_EQ(at_limit.size(), 128u);
  EXPECT_EQ(normalize_version(at_limit), at_limit);
  EXPECT_EQ(normalize_version("  " + at_limit + "  "), at_limit);  // counted after trimming
  EXPECT_EQ(normalize_version(at_limit + "a"), std::nullopt);
  EXPECT_EQ(normalize_version("v" + at_limit), std::nullopt);  // the "v" counts too
}

// The whole line has to fit: an optional agent name, an optional version word, the version, and in
// some forms a name in parentheses. Letter case is ignored, and several spaces count as one.
TEST(VersionBanner, AcceptsTheAgentsBannerLines) {
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {"1.0.3", "1.0.3"},
      {"v0.9.1", "0.9.1"},
      {"codex-cli 0.46.0", "0.46.0"},
      {"Claude Code, version 2.1.3", "2.1.3"},
      {"kimi version: 1.5.2", "1.5.2"},
      {"dsh: 0.3.0", "0.3.0"},
      {"version 1.2", "1.2"},
      {"2.0.14 (Claude Code)", "2.0.14"},
      {"CODEX 1.0.0", "1.0.0"},
      {"Codex-CLI v1.2.3-alpha.2", "1.2.3-alpha.2"},
      {"claude   code 1.0.1", "1.0.1"},
      {"kimi-code 1.0.0", "1.0.0"},
      {"Kimi Code version = 1.0.0", "1.0.0"},
      {"deepseek harness 0.4.0 (deepseek harness)", "0.4.0"},
      {"DeepSeek-Harness, version 0.4.1", "0.4.1"},
      {"Version: 3.1", "3.1"},
      {"  \xEF\xBB\xBF codex 1.5.0 \r", "1.5.0"},
  };
  for (const auto& [line, expected] : accepted) EXPECT_EQ(parse_version_output(line), expected) << line;
  // Near misses of the accepted lines, which show that the forms are not interchangeable: "dsh:
  // 0.3.0" passes but "dsh=0.3.0" does not, and "kimi-code" passes but "claude-code" does not.
  for (const char* refused :
       {"dsh=0.3.0", "Codex CLI 1.2.3", "claude-code 1.0.0", "codex 1.2.3 extra", "the version is 1.2.3",
        "1.2.3 (kimi)", "codex: version 1.2", "0.0.0", "1", "", "version 1.2 beta"}) {
    EXPECT_EQ(parse_version_output(refused), std::nullopt) << refused;
  }
}

TEST(VersionBanner, TakesTheFirstLineThatYieldsAVersion) {
  EXPECT_EQ(parse_version_output("Starting up...\ncodex-cli 0.46.0\n2.0.0\n"), "0.46.0");
  EXPECT_EQ(parse_version_output("0.0.0\n1.2.3\n"), "1.2.3");  // a banner without a version is passed over
  EXPECT_EQ(parse_version_output("codex 1.0.0\r\n2.0.0\r\n"), "1.0.0");
  EXPECT_EQ(parse_version_output("\n\n   \n3.4.5"), "3.4.5");
  // A version inside a sentence does not count, as the words around it do not belong to a banner.
  EXPECT_EQ(parse_version_output("update available: 9.9.9 is out\nno banner here"), std::nullopt);
  // A version longer than the normaliser allows is no answer either.
  EXPECT_EQ(parse_version_output("1.0-" + std::string(125, 'a') + "\n2.0"), "2.0");
}

// The escapes touch the name and the version directly, so the line would not fit with them left
// in. "\x1b[1.2.3" never reaches a closing letter, so it stays and spoils the line.
TEST(VersionBanner, TerminalEscapesAreRemovedFirst) {
  EXPECT_EQ(parse_version_output("\x1b[1;32mcodex-cli\x1b[0m 0.46.0\x1b[K\n"), "0.46.0");
  EXPECT_EQ(parse_version_output("\x1b[?25l\x1b[2J1.2.3"), "1.2.3");
  // Only complete escape sequences are removed.
  EXPECT_EQ(parse_version_output("\x1b[1.2.3"), std::nullopt);
}

TEST(VersionInfoRecord, SerialisesItsFiveKeysWithNullsForWhatIsAbsent) {
  // Starts with an old version to show that it is overwritten, while the unrelated agentId
  // survives.
  Json object = {{"agentId", "codex-cli"}, {"version", "stale"}};
  serialize_version_info(VersionInfo::found("cli", "0.46.0", "cli-command", "application"), object);
  EXPECT_EQ(object.dump(),
            R"({"agentId":"codex-cli","version":"0.46.0","versionKind":"application","versionSource":"cli-command",)"
            R"("versionStatus":"ok","versionTarget":"cli"})");
  // Written over the same object, so the absent fields must be set to null; leaving them out would
  // keep the values of the first call.
  serialize_version_info(VersionInfo::missing("desktop", "metadata_unavailable"), object);
  EXPECT_EQ(object.dump(), R"({"agentId":"codex-cli","version":null,"versionKind":null,"versionSource":null,)"
                           R"("versionStatus":"metadata_unavailable","versionTarget":"desktop"})");
}

}  // namespace
}  // namespace tavro::agents
