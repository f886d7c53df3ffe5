/*
 * Fixes the manifest's text format in both directions: manifest_text must produce exact bytes, and
 * parse_manifest must restore the same value or name the field it refuses. One shared manifest
 * feeds the writing and round-trip tests, while the reading tests splice members into a small
 * hand-written text. Paths that are not valid UTF-8 have an escaped form that is tested both ways.
 * The creation time has a formatter of its own, checked down to the nanosecond.
 */
#include "engine/backup_manifest.h"

#include <gtest/gtest.h>

#include "engine/migration_stats.h"

namespace tavro::engine {
namespace {

using namespace std::chrono;

// The three entries cover a file that did not exist before, a changed file and a database.
// BackupEntry is filled by position: path, backup name, hash before, hash after, existed,
// database, state, source hash. Swapping neighbours of the same type would still compile.
Manifest two_files_and_a_database() {
  Manifest manifest;
  manifest.backup_id = "0b8e2f8c-3d4a-4f6e-9a1b-2c3d4e5f6a7b";
  manifest.plan_id = "5f0c8a2e-1b3d-4c5e-8f7a-9b0c1d2e3f4a";
  manifest.kind = "history";
  manifest.home = "/home/u/.codex";
  manifest.created_at = "2026-03-04T05:06:07.250+00:00";
  manifest.status = "prepared";
  // By position these are 3 scanned files, 1 candidate session, 2 changed files, 4 SQLite rows and
  // 0 skipped files, as the expected text below shows.
  manifest.stats = to_json(MigrationStats{3, 1, 2, 4, 0});
  manifest.files.push_back(BackupEntry{"/home/u/.codex/new.toml", "file-0.backup", std::nullopt, std::string(64, 'a'),
                                       false, false, "prepared", std::nullopt});
  manifest.files.push_back(BackupEntry{"/home/u/.codex/\xC3\xA9t\xC3\xA9 \"q\".toml", "file-1.backup",
                                       std::string(64, 'b'), std::string(64, 'c'), true, false, "applied",
                                       std::string(64, 'b')});
  manifest.files.push_back(BackupEntry{"/home/u/.codex/state_5.sqlite", "database-0.sqlite", std::string(64, 'd'),
                                       std::nullopt, true, true, "pending", std::string(64, 'e')});
  return manifest;
}

TEST(BackupManifest, IsWrittenInDeclaredOrderWithNullsAndNoFinalLineFeed) {
  // A different letter for each hash makes a swapped pair visible in the output.
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c'), d(64, 'd'), e(64, 'e');
  // The manifest's own members keep their declared order, while those under "stats" come out
  // alphabetically. The two content hashes appear in the database entry alone, and there even when
  // null. UTF-8 bytes in a path stay raw; just the quotes are escaped.
  const std::string expected =
      "{\n"
      "  \"version\": 1,\n"
      "  \"backupId\": \"0b8e2f8c-3d4a-4f6e-9a1b-2c3d4e5f6a7b\",\n"
      "  \"planId\": \"5f0c8a2e-1b3d-4c5e-8f7a-9b0c1d2e3f4a\",\n"
      "  \"kind\": \"history\",\n"
      "  \"home\": \"/home/u/.codex\",\n"
      "  \"createdAt\": \"2026-03-04T05:06:07.250+00:00\",\n"
      "  \"agentId\": null,\n"
      "  \"status\": \"prepared\",\n"
      "  \"restored\": false,\n"
      "  \"files\": [\n"
      "    {\n"
      "      \"path\": \"/home/u/.codex/new.toml\",\n"
      "      \"backupName\": \"file-0.backup\",\n"
      "      \"beforeHash\": null,\n"
      "      \"afterHash\": \"" +
      a +
      "\",\n"
      "      \"existed\": false,\n"
      "      \"database\": false,\n"
      "      \"state\": \"prepared\",\n"
      "      \"sourceHash\": null\n"
      "    },\n"
      "    {\n"
      "      \"path\": \"/home/u/.codex/\xC3\xA9t\xC3\xA9 \\\"q\\\".toml\",\n"
      "      \"backupName\": \"file-1.backup\",\n"
      "      \"beforeHash\": \"" +
      b +
      "\",\n"
      "      \"afterHash\": \"" +
      c +
      "\",\n"
      "      \"existed\": true,\n"
      "      \"database\": false,\n"
      "      \"state\": \"applied\",\n"
      "      \"sourceHash\": \"" +
      b +
      "\"\n"
      "    },\n"
      "    {\n"
      "      \"path\": \"/home/u/.codex/state_5.sqlite\",\n"
      "      \"backupName\": \"database-0.sqlite\",\n"
      "      \"beforeHash\": \"" +
      d +
      "\",\n"
      "      \"afterHash\": null,\n"
      "      \"existed\": true,\n"
      "      \"database\": true,\n"
      "      \"state\": \"pending\",\n"
      "      \"sourceHash\": \"" +
      e +
      "\",\n"
      "      \"beforeContentHash\": null,\n"
      "      \"afterContentHash\": null\n"
      "    }\n"
      "  ],\n"
      "  \"stats\": {\n"
      "    \"candidateSessions\": 1,\n"
      "    \"changedFiles\": 2,\n"
      "    \"scannedFiles\": 3,\n"
      "    \"skippedFiles\": 0,\n"
      "    \"sqliteRows\": 4\n"
      "  }\n"
      "}";
  auto text = manifest_text(two_files_and_a_database());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, expected);
}

TEST(BackupManifest, EmptyEntriesAndAnAgentAreWrittenPlainly) {
  Manifest manifest = two_files_and_a_database();
  manifest.files.clear();
  manifest.agent_id = "claude-cli";
  manifest.stats = Json::object();
  auto text = manifest_text(manifest);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("  \"agentId\": \"claude-cli\",\n"), std::string::npos);
  // Empty containers stay on one line, and the text ends directly at the closing brace.
  EXPECT_NE(text->find("  \"files\": [],\n  \"stats\": {}\n}"), std::string::npos) << *text;
}

TEST(BackupManifest, PathsThatAreNotUtf8AreWrittenSoThatTheyReadBackByteForByte) {
  // The path, and how the manifest writes it.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/.codex/sessions/rollout-\xE9t\xE9.jsonl", "path-bytes:/home/u/.codex/sessions/rollout-%E9t%E9.jsonl"},
      {"/home/u/.codex/100%/\xFF\xC3\xA9", "path-bytes:/home/u/.codex/100%25/%FF\xC3\xA9"},
      {"/home/u/.codex/\xC3", "path-bytes:/home/u/.codex/%C3"},
      // UTF-8 is written as it is, "%" and all: only an escaped form has the prefix.
      {"/home/u/.codex/100%/%E9.jsonl", "/home/u/.codex/100%/%E9.jsonl"},
      {"/home/u/\xEF\xBF\xBD.jsonl", "/home/u/\xEF\xBF\xBD.jsonl"},
  };
  // One invalid byte switches the whole path to the prefixed form: \xE9 becomes %E9, and a literal
  // "%" becomes %25 so that it cannot be taken for an escape. Valid sequences such as \xC3\xA9
  // stay raw even there. Without the prefix nothing is unescaped on reading, so a file really
  // named "%E9.jsonl" keeps its name.
  for (const auto& [path, written] : cases) {
    Manifest manifest = two_files_and_a_database();
    manifest.home = path;
    manifest.files[1].path = path;
    auto text = manifest_text(manifest);
    ASSERT_TRUE(text) << written;
    auto as_json = parse_json(*text);
    ASSERT_TRUE(as_json) << written;
    EXPECT_EQ((*as_json)["home"], written);
    EXPECT_EQ((*as_json)["files"][1]["path"], written);
    auto read = parse_manifest(*text);
    ASSERT_TRUE(read) << read.error();
    // native() compares the raw bytes, whereas comparing paths would treat some different
    // spellings as equal.
    EXPECT_EQ(read->home.native(), path) << written;
    EXPECT_EQ(read->files[1].path.native(), path) << written;
  }
  // A broken escape is no path the program wrote.
  Manifest manifest = two_files_and_a_database();
  auto text = manifest_text(manifest);
  ASSERT_TRUE(text);
  std::string broken = *text;
  // 16 is the length of the quoted home, 14 characters and 2 quotes. Including the closing quote
  // makes the search hit the home field and not an entry's path, which goes on after ".codex". G
  // is not a hexadecimal digit.
  broken.replace(broken.find("\"/home/u/.codex\""), 16, "\"path-bytes:/%G1\"");
  EXPECT_EQ(parse_manifest(broken).error(), "invalid path text for field `home`");
}

TEST(BackupManifest, ReadsBackWhatItWrites) {
  const Manifest manifest = two_files_and_a_database();
  auto text = manifest_text(manifest);
  ASSERT_TRUE(text);
  auto read = parse_manifest(*text);
  ASSERT_TRUE(read) << read.error();
  // A field lost on the way shows up here only if the fixture gives it a value other than its
  // default, so a new field should get one there.
  EXPECT_EQ(*read, manifest);
}

TEST(BackupManifest, CreatedAtWritesOnlyTheFractionThatIsThere) {
  const auto base = sys_days{year{2026} / 3 / 4} + hours{5} + minutes{6} + seconds{7};
  // The fraction has 0, 3, 6 or 9 digits, the shortest that loses nothing: 250 ms gives ".250",
  // 250,001 µs gives ".250001", and 1,000 ns is 1 µs and gives ".000001". The nanosecond rows
  // compile only with a Clock that ticks that finely.
  struct Case {
    Clock::time_point instant;
    const char* text;
  } cases[] = {
      {base, "2026-03-04T05:06:07+00:00"},
      {base + milliseconds{250}, "2026-03-04T05:06:07.250+00:00"},
      {base + microseconds{250'001}, "2026-03-04T05:06:07.250001+00:00"},
      {base + nanoseconds{250'000'001}, "2026-03-04T05:06:07.250000001+00:00"},
      {base + nanoseconds{1'000}, "2026-03-04T05:06:07.000001+00:00"},
      {sys_days{year{1999} / 12 / 31} + hours{23} + minutes{59} + seconds{59} + milliseconds{1},
       "1999-12-31T23:59:59.001+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_created_at(time_point_cast<Clock::time_point::duration>(c.instant)), c.text);
  }
}

// A manifest text with one entry, where `top` and `entry` are
// spliced in as further members.
std::string manifest_with(const std::string& top, const std::string& entry) {
  // Both arguments must begin with a comma, or be empty, because they follow an existing member.
  // The optional agentId, state and hashes are left out, so a test can add them without creating a
  // duplicate key.
  return "{\"version\": 1, \"backupId\": \"b\", \"planId\": \"p\", \"kind\": \"connection\", \"home\": \"/h\","
         " \"createdAt\": \"t\", \"status\": \"completed\", \"restored\": false, \"stats\": {}" +
         top +
         ", \"files\": [{\"path\": \"/h/a\", \"backupName\": \"file-0.backup\", \"existed\": true,"
         " \"database\": false" +
         entry + "}]}";
}

// The text with the first occurrence of `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // `from` must occur in the text: otherwise find gives npos and replace throws std::out_of_range.
  return text.replace(text.find(from), from.size(), to);
}

TEST(BackupManifest, ReadingFillsWhatMayBeMissing) {
  // Unknown members are passed over, both at the top level and inside an entry.
  auto read = parse_manifest(manifest_with(", \"extra\": [1]", ", \"unknown\": {\"x\": 1}"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->agent_id);
  ASSERT_EQ(read->files.size(), 1u);
  // A missing state reads as an empty string, but an explicit null is refused, as the strict test
  // below shows. For agentId and the hashes, absent and null mean the same.
  EXPECT_EQ(read->files[0].state, "");
  EXPECT_FALSE(read->files[0].before_hash);
  EXPECT_FALSE(read->files[0].after_hash);
  EXPECT_FALSE(read->files[0].source_hash);

  auto null_agent = parse_manifest(manifest_with(", \"agentId\": null", ", \"afterHash\": null"));
  ASSERT_TRUE(null_agent) << null_agent.error();
  EXPECT_FALSE(null_agent->agent_id);
}

TEST(BackupManifest, StrictReadingRefusesWhatItCannotTrust) {
  // Duplicate keys are an error, so neither value silently wins. A version of 1.0 is refused
  // although it equals 1, and 4294967296 is 2^32, one more than 32 unsigned bits can hold. Errors
  // inside an entry name its position, as in files[0].state.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {manifest_with(", \"kind\": \"history\"", ""), "duplicate key in JSON object"},
      {manifest_with("", ", \"state\": \"applied\", \"state\": \"pending\""), "duplicate key in JSON object"},
      {replaced(manifest_with("", ""), "\"version\": 1,", "\"version\": 1.0,"), "invalid type for field `version`"},
      {replaced(manifest_with("", ""), "\"version\": 1,", "\"version\": -1,"), "invalid type for field `version`"},
      {replaced(manifest_with("", ""), "\"version\": 1,", "\"version\": 4294967296,"),
       "invalid type for field `version`"},
      {replaced(manifest_with("", ""), "\"version\": 1,", "\"version\": \"1\","), "invalid type for field `version`"},
      {replaced(manifest_with("", ""), "\"version\": 1,", ""), "missing field `version`"},
      {manifest_with(", \"agentId\": 7", ""), "invalid type for field `agentId`"},
      {manifest_with("", ", \"state\": null"), "invalid type for field `files[0].state`"},
      {manifest_with("", ", \"beforeHash\": 12"), "invalid type for field `files[0].beforeHash`"},
      {replaced(manifest_with("", ""), "\"existed\": true,", ""), "missing field `files[0].existed`"},
      {replaced(manifest_with("", ""), "\"existed\": true", "\"existed\": \"yes\""),
       "invalid type for field `files[0].existed`"},
      {"[]", "invalid type: expected a manifest object"},
      {"{\"version\": 1", "invalid JSON at line 1 column 14"},
  };
  for (const auto& c : cases) {
    auto read = parse_manifest(c.text);
    ASSERT_FALSE(read) << c.text;
    // Only the beginning is compared, which leaves the reader free to add detail after it.
    EXPECT_TRUE(read.error().starts_with(c.error)) << read.error() << "\n" << c.text;
  }
  // The version's type is checked, not its value: 2 reads, and the caller refuses it.
  auto two = parse_manifest(replaced(manifest_with("", ""), "\"version\": 1,", "\"version\": 2,"));
  ASSERT_TRUE(two) << two.error();
  // read_manifest is such a caller: it answers version 2 with "backup_corrupt: Backup metadata
  // does not match".
  EXPECT_EQ(two->version, 2u);
}

}  // namespace
}  // namespace tavro::engine
