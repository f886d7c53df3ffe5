// The Codex session-history migration the way the page runs it, through
// local_command on the program's own handler table: history_preview,
// history_apply and history_restore over real session files and a real state
// database in the user's Codex home.
#include <gtest/gtest.h>

#include "engine/backup_manifest.h"
#include "support/apply_fixture.h"
#include "support/local_command_harness.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::agents {
namespace {

using testing::directory_contents;
using testing::read_file;
using testing::write_file;

const std::string kMeta = R"({"type":"session_meta","payload":{"id":"s1","model_provider":"anthropic"}})";
// The expected text differs from kMeta in two ways: the provider becomes openai, and the keys come
// out in alphabetical order, payload before type. The tests compare whole files, so a change in
// how the migration serialises a line breaks them even if the JSON means the same.
const std::string kMigrated = R"({"payload":{"id":"s1","model_provider":"openai"},"type":"session_meta"})";

class HistoryCommand : public ::testing::Test {
 protected:
  // CODEX_HOME must be gone, or a preview with an empty payload could look at a Codex home outside
  // the harness. The directories are made before canonical, which fails on a missing path; the
  // resolved form is what the tests later look for in the manifest and in warnings.
  HistoryCommand() {
    env_.unset("CODEX_HOME");
    std::filesystem::create_directories(harness_.user_home() / ".codex" / "sessions" / "2026");
    home_ = std::filesystem::canonical(harness_.user_home() / ".codex");
  }

  std::filesystem::path at(const std::string& relative) const { return home_ / relative; }

  // A failure is recorded without ending the test, and an empty object stands in for the answer so
  // that a failed result is not dereferenced.
  Json ok(const std::string& operation, const Json& payload) {
    auto answer = harness_.local(operation, payload);
    EXPECT_TRUE(answer.ok()) << operation << ": " << answer.error();
    return answer.ok() ? *answer : Json::object();
  }

  // The preview of the default Codex home, applied; answers the apply.
  Json migrate() {
    const Json preview = ok("history_preview", Json::object());
    return ok("history_apply", Json{{"planId", preview["planId"]}});
  }

  testing::ScopedEnv env_;
  testing::LocalCommandHarness harness_;
  std::filesystem::path home_;
};

TEST_F(HistoryCommand, ASessionFileWhoseNameIsNotUtf8IsMigratedAndRestoredByteForByte) {
  // A lone 0xE9 followed by "t" is not valid UTF-8. The "t" also ends the hex escape, as it is no
  // hex digit; a letter from a to f there would be read as part of the number.
  const auto latin1 = at("sessions/2026/rollout-\xE9t\xE9.jsonl");
  // The file whose name is the lossy text of the first one: a restore that went
  // by that text would write here.
  const auto lossy_twin = at("sessions/2026/rollout-\xEF\xBF\xBDt\xEF\xBF\xBD.jsonl");
  const std::string session = "{\"type\":\"turn\"}\n" + kMeta + "\n";
  write_file(latin1, session);
  write_file(lossy_twin, "{\"type\":\"turn\",\"n\":2}\n");
  const auto original = directory_contents(home_);

  const Json applied = migrate();
  EXPECT_EQ(read_file(latin1), "{\"type\":\"turn\"}\n" + kMigrated + "\n");
  const std::string manifest =
      read_file(harness_.data_dir() / "native-backups" / applied["backupId"].get<std::string>() / "manifest.json");
  // The byte 0xE9 must appear in the manifest as %E9 behind the prefix. A JSON string cannot carry
  // the raw byte, and a replacement character would lose which byte it was.
  EXPECT_NE(
      manifest.find(std::string(engine::kEscapedPathPrefix) + home_.string() + "/sessions/2026/rollout-%E9t%E9.jsonl"),
      std::string::npos)
      << manifest;

  const Json restored = ok("history_restore", Json{{"backupId", applied["backupId"]}});
  EXPECT_EQ(restored["restored"], true);
  EXPECT_EQ(directory_contents(home_), original);
}

TEST_F(HistoryCommand, ASessionLineWithANulIsInvalidNotCut) {
  const auto file = at("sessions/2026/rollout-nul.jsonl");
  // The NUL is built as a string of length one because a literal holding it would end there. A
  // reader that stopped at the NUL would see just kMeta, a valid line to migrate, and the tail
  // would be lost.
  const std::string session = kMeta + std::string(1, '\0') + "{\"tail\":\"kept\"}\n";
  write_file(file, session);
  const Json preview = ok("history_preview", Json::object());
  EXPECT_EQ(preview["changes"], Json::array());
  EXPECT_EQ(preview["stats"]["skippedFiles"], 1);
  EXPECT_EQ(preview["warnings"][0], "Skipped invalid JSONL file: " + file.string());
  EXPECT_EQ(read_file(file), session);
}

TEST_F(HistoryCommand, AMigrationWithTheDataFolderBehindALinkIsUndone) {
  harness_.reach_data_dir_through(harness_.user_home() / "linked-data");
  write_file(at("sessions/2026/rollout-a.jsonl"), kMeta + "\n");
  testing::make_state_database(at("state_5.sqlite"), testing::JournalMode::Wal);
  const auto original = directory_contents(home_);
  // SQLite in WAL mode can hold committed rows in a file beside the database, so the rows are
  // compared as well as the directory contents.
  const std::string rows = testing::state_rows(at("state_5.sqlite"));

  const Json applied = migrate();
  EXPECT_EQ(read_file(at("sessions/2026/rollout-a.jsonl")), kMigrated + "\n");
  const Json listed = ok("backups_list", Json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["backupId"], applied["backupId"]);
  EXPECT_EQ(listed[0]["kind"], "history");

  ok("history_restore", Json{{"backupId", applied["backupId"]}});
  EXPECT_EQ(testing::state_rows(at("state_5.sqlite")), rows);
  EXPECT_EQ(directory_contents(home_), original);
}

TEST_F(HistoryCommand, TemporaryFilesACrashLeftBesideSessionsGoWithTheRestore) {
  write_file(at("sessions/2026/rollout-a.jsonl"), kMeta + "\n");
  const auto original = directory_contents(home_);
  const Json applied = migrate();
  // What a write cut off by a kill leaves: a whole copy of the transcript.
  const auto leftover = at("sessions/2026/.tavro-5f0c6c3e-2b8e-4e0b-9f3a-6d1b7f2a9c11.tmp");
  // Written after the apply and after the snapshot, so the restore is the step that has to remove
  // it.
  write_file(leftover, kMigrated + "\n");
  ok("history_restore", Json{{"backupId", applied["backupId"]}});
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_EQ(directory_contents(home_), original);
}

}  // namespace
}  // namespace tavro::agents
