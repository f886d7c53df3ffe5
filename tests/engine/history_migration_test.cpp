#include "engine/history_migration.h"

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "core/ids.h"
#include "engine/apply_engine.h"
#include "engine/file_hash.h"
#include "engine/restore_engine.h"
#include "platform/files.h"
#include "support/apply_fixture.h"

namespace tavro::engine {
namespace {

using testing::ApplyFixture;
using testing::query_rows;
using testing::read_file;
using testing::run_sql;
using testing::write_file;

std::string error_of(const Result<Json>& result) { return result ? "ok" : result.error(); }

const std::string kMetaA =
    R"({"timestamp":"t1","type":"session_meta","payload":{"id":"sess-a","model_provider":"anthropic","cwd":"/w"}})";
const std::string kMetaB = R"({"type":"session_meta","payload":{"id":"sess-b","model_provider":"openai"}})";
const std::string kMetaC = R"({"type":"session_meta","payload":{"model_provider":" openai","n":1}})";
const std::string kBigInteger = R"({"type":"event","count":123456789012345678901234567890})";
const std::string kMetaOld = R"({"type":"session_meta","payload":{"id":"sess-old","model_provider":"moonshot"}})";
const std::string kMetaDup = R"({"type":"session_meta","payload":{"id":"sess-a","model_provider":"custom"}})";

const std::string kRolloutA = "{\"type\":\"turn\",\"text\":\"hi\\r\\n\"}\r\n" + kMetaA + "\r\n\r\n   \r\n" +
                              "{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"  \"}}\r\n";
const std::string kRolloutB = kMetaB + "\n{\"type\":\"turn\"}\n";
const std::string kRolloutC = kBigInteger + "\n" + kMetaC;
const std::string kBad = kMetaOld + "\nnot json at all\n";
const std::string kOld = kMetaOld + "\n" + kMetaDup + "\n";

struct CodexHome : ApplyFixture {
  CodexHome() {
    write_file(at("sessions/2025/01/02/rollout-a.jsonl"), kRolloutA);
    write_file(at("sessions/2025/01/03/rollout-b.jsonl"), kRolloutB);
    write_file(at("sessions/2025/01/03/rollout-c.jsonl"), kRolloutC);
    write_file(at("sessions/bad.jsonl"), kBad);
    write_file(at("sessions/notes.JSONL"), kMetaOld + "\n");
    write_file(at("sessions/rollout.jsonl.bak"), kMetaOld + "\n");
    write_file(tmp / "outside.jsonl", kMetaOld + "\n");
    std::filesystem::create_symlink(tmp / "outside.jsonl", at("sessions/link.jsonl"));
    write_file(at("archived_sessions/old.jsonl"), kOld);

    run_sql(at("state_5.sqlite"),
            "CREATE TABLE threads (id TEXT PRIMARY KEY, model_provider TEXT, title TEXT);"
            "INSERT INTO threads VALUES ('sess-a', 'anthropic', 'a'), ('sess-b', 'openai', 'b'),"
            " ('sess-old', 'moonshot', 'old'), ('sess-x', 'other', 'not migrated'), ('" +
                at("sessions/2025/01/03/rollout-c.jsonl").string() + "', '', 'blank');");
    run_sql(at("state_6.sqlite"),
            "PRAGMA journal_mode=WAL;"
            "CREATE TABLE local_thread_catalog (id TEXT PRIMARY KEY, model_provider TEXT, extra BLOB);"
            "INSERT INTO local_thread_catalog VALUES ('sess-a', 'custom', x'00ff'), ('sess-old', NULL, NULL);");
    write_file(at("state_6.sqlite-journal.txt"), "not a database name");
  }

  Result<Json> preview(const Json& payload = Json::object()) {
    return preview_history_migration(context(), payload, home);
  }
  std::string rows() {
    return query_rows(at("state_5.sqlite"), "SELECT * FROM threads ORDER BY id") + "\n" +
           query_rows(at("state_6.sqlite"),
                      "SELECT id, model_provider, hex(extra) FROM local_thread_catalog ORDER BY id");
  }
};

const std::string kPatchedA =
    "{\"type\":\"turn\",\"text\":\"hi\\r\\n\"}\r\n"
    R"({"payload":{"cwd":"/w","id":"sess-a","model_provider":"openai"},"timestamp":"t1","type":"session_meta"})"
    "\r\n\r\n   \r\n{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"  \"}}\r\n";
const std::string kPatchedC =
    kBigInteger + "\n" + R"({"payload":{"model_provider":"openai","n":1},"type":"session_meta"})";
const std::string kPatchedOld = R"({"payload":{"id":"sess-old","model_provider":"openai"},"type":"session_meta"})"
                                "\n"
                                R"({"payload":{"id":"sess-a","model_provider":"openai"},"type":"session_meta"})"
                                "\n";

TEST(HistoryMigration, PreviewsAppliesAndRestoresACodexHome) {
  CodexHome f;
  const std::string rows_before = f.rows();
  const std::string c_path = f.at("sessions/2025/01/03/rollout-c.jsonl").string();
  auto preview = f.preview();
  ASSERT_TRUE(preview) << preview.error();
  const std::string plan_id = (*preview)["planId"];
  const std::string patched_after =
      "session_meta.payload.model_provider \xE2\x86\x92 openai; all message bytes preserved";
  const Json expected = {
      {"agentId", "codex-desktop"},
      {"changes",
       {{{"after", patched_after},
         {"before", "2 non-OpenAI session_meta records"},
         {"kind", "update"},
         {"path", f.at("archived_sessions/old.jsonl").string()}},
        {{"after", patched_after},
         {"before", "1 non-OpenAI session_meta records"},
         {"kind", "update"},
         {"path", f.at("sessions/2025/01/02/rollout-a.jsonl").string()}},
        {{"after", patched_after},
         {"before", "1 non-OpenAI session_meta records"},
         {"kind", "update"},
         {"path", c_path}},
        {{"after", "model_provider \xE2\x86\x92 openai"},
         {"before", "2 provider rows"},
         {"kind", "database"},
         {"path", f.at("state_5.sqlite").string()}},
        {{"after", "model_provider \xE2\x86\x92 openai"},
         {"before", "1 provider rows"},
         {"kind", "database"},
         {"path", f.at("state_6.sqlite").string()}}}},
      {"home", f.home.string()},
      {"kind", "history"},
      {"planId", plan_id},
      {"stats",
       {{"candidateSessions", 3}, {"changedFiles", 3}, {"scannedFiles", 5}, {"skippedFiles", 2}, {"sqliteRows", 3}}},
      {"warnings",
       {"Skipped symbolic link: " + f.at("sessions/link.jsonl").string(),
        "Skipped invalid JSONL file: " + f.at("sessions/bad.jsonl").string(),
        "Some files were skipped; this plan does not claim complete migration coverage"}}};
  EXPECT_EQ(*preview, expected);
  EXPECT_TRUE(is_canonical_uuid(plan_id));

  auto applied = apply_plan(f.context(), plan_id, f.data_dir);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ((*applied)["changedFiles"], 3);
  EXPECT_EQ(read_file(f.at("sessions/2025/01/02/rollout-a.jsonl")), kPatchedA);
  EXPECT_EQ(read_file(f.at("sessions/2025/01/03/rollout-b.jsonl")), kRolloutB);
  EXPECT_EQ(read_file(f.at("sessions/2025/01/03/rollout-c.jsonl")), kPatchedC);
  EXPECT_EQ(read_file(f.at("archived_sessions/old.jsonl")), kPatchedOld);
  EXPECT_EQ(read_file(f.at("sessions/bad.jsonl")), kBad);
  EXPECT_EQ(f.rows(), c_path +
                          "||blank\nsess-a|openai|a\nsess-b|openai|b\nsess-old|openai|old\nsess-x|other|not migrated"
                          "\nsess-a|openai|00FF\nsess-old|NULL|");

  auto restored = restore_backup_command(f.context(), (*applied)["backupId"].get<std::string>(), f.data_dir);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(read_file(f.at("sessions/2025/01/02/rollout-a.jsonl")), kRolloutA);
  EXPECT_EQ(read_file(f.at("sessions/2025/01/03/rollout-c.jsonl")), kRolloutC);
  EXPECT_EQ(read_file(f.at("archived_sessions/old.jsonl")), kOld);
  EXPECT_EQ(f.rows(), rows_before);
  EXPECT_FALSE(std::filesystem::exists(f.at("state_6.sqlite-wal")));
}

TEST(HistoryMigration, OnlyTheBooleanFalseLeavesArchivedSessionsOut) {
  const std::vector<std::pair<Json, std::uint64_t>> cases = {{Json::object(), 5},
                                                             {{{"includeArchived", true}}, 5},
                                                             {{{"includeArchived", "false"}}, 5},
                                                             {{{"includeArchived", 0}}, 5},
                                                             {{{"includeArchived", false}}, 4}};
  for (const auto& [payload, scanned] : cases) {
    CodexHome f;
    auto preview = f.preview(payload);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ((*preview)["stats"]["scannedFiles"], scanned) << payload.dump();
  }
}

TEST(HistoryMigration, RefusesStateDatabasesOfAnotherSchema) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CREATE TABLE sessions (id TEXT, model_provider TEXT)",
       "unsupported_schema: Codex state database has no supported thread table"},
      {"CREATE TABLE threads (id TEXT, provider TEXT)",
       "unsupported_schema: threads has no supported id/model_provider columns"},
      {"CREATE TABLE threads (id TEXT, model_provider TEXT); CREATE TABLE local_thread_catalog (key TEXT, "
       "model_provider TEXT)",
       "unsupported_schema: local_thread_catalog has no supported id/model_provider columns"},
  };
  for (const auto& [schema, error] : cases) {
    ApplyFixture f;
    run_sql(f.at("state_1.sqlite"), schema);
    EXPECT_EQ(error_of(preview_history_migration(f.context(), Json::object(), f.home)), error) << schema;
  }
}

TEST(HistoryMigration, NamesStateDatabasesAndSessionFilesExactly) {
  ApplyFixture f;
  for (const std::string name : {"state_.sqlite", "state_a.sqlite"}) {
    run_sql(f.at(name), "CREATE TABLE threads (id TEXT, model_provider TEXT)");
  }
  for (const std::string name : {"state_a.sqlite-wal", "STATE_b.sqlite", "state_c.sqlite3"})
    write_file(f.at(name), "x");
  write_file(f.at("sessions/a.jsonl"), kMetaOld + "\n");
  run_sql(f.at("state_a.sqlite"), "INSERT INTO threads VALUES ('sess-old', 'moonshot')");
  auto preview = preview_history_migration(f.context(), Json::object(), f.home);
  ASSERT_TRUE(preview) << preview.error();
  ASSERT_EQ((*preview)["changes"].size(), 2u);
  EXPECT_EQ((*preview)["changes"][1]["path"], f.at("state_a.sqlite").string());
}

TEST(HistoryMigration, AHomeWithoutHistoryGivesAnEmptyPlanThatDoesNotApply) {
  ApplyFixture f;
  write_file(f.at("sessions/a.jsonl"), kRolloutB);
  auto preview = preview_history_migration(f.context(), Json::object(), f.home);
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ((*preview)["changes"], Json::array());
  EXPECT_EQ((*preview)["warnings"], Json{"No non-OpenAI history providers were found"});
  EXPECT_EQ(error_of(apply_plan(f.context(), (*preview)["planId"].get<std::string>(), f.data_dir)),
            "empty_import: No changes to apply");
}

TEST(HistoryMigration, ASessionsDirectoryThatIsALinkIsRefused) {
  ApplyFixture f;
  std::filesystem::create_directories(f.tmp / "real");
  std::filesystem::create_directory_symlink(f.tmp / "real", f.at("sessions"));
  EXPECT_EQ(error_of(preview_history_migration(f.context(), Json::object(), f.home)),
            "unsafe_path: Session directories must not be symbolic links");
}

// A session file of several MiB is streamed; its patches hold only the
// rewritten lines, at their byte offsets.
TEST(HistoryMigration, LargeSessionFilesAreStreamedAndPatchedInPlace) {
  ApplyFixture f;
  std::string content;
  const std::string filler = "{\"type\":\"response_item\",\"payload\":{\"text\":\"" + std::string(900, 'x') + "\"}}\n";
  while (content.size() < 5 * 1024 * 1024) content += filler;
  const std::size_t meta_at = content.size();
  content += kMetaOld + "\n";
  for (int i = 0; i < 100; ++i) content += filler;
  write_file(f.at("sessions/big.jsonl"), content);

  auto preview = preview_history_migration(f.context(), Json::object(), f.home);
  ASSERT_TRUE(preview) << preview.error();
  const std::string plan_id = (*preview)["planId"];
  auto applied = apply_plan(f.context(), plan_id, f.data_dir);
  ASSERT_TRUE(applied) << applied.error();
  const std::string replacement = R"({"payload":{"id":"sess-old","model_provider":"openai"},"type":"session_meta"})";
  const std::string expected =
      content.substr(0, meta_at) + replacement + "\n" + content.substr(meta_at + kMetaOld.size() + 1);
  EXPECT_EQ(read_file(f.at("sessions/big.jsonl")), expected);
}

TEST(HistoryMigration, ASessionFileChangedAfterThePreviewMakesThePlanStale) {
  CodexHome f;
  auto preview = f.preview();
  ASSERT_TRUE(preview) << preview.error();
  write_file(f.at("sessions/2025/01/02/rollout-a.jsonl"), kRolloutA + "{\"type\":\"turn\"}\n");
  EXPECT_EQ(error_of(apply_plan(f.context(), (*preview)["planId"].get<std::string>(), f.data_dir)),
            "plan_stale: A source file changed; preview again");
  EXPECT_EQ(f.backups().size(), 0u);
}

// What a session file went through between the preview and the apply decides
// the apply; the stamp the preview took only spares reading the file again
// when nothing touched it.
TEST(HistoryMigration, WhatHappensToASessionFileAfterThePreviewDecidesTheApply) {
  const std::string rollout = "sessions/2025/01/02/rollout-a.jsonl";
  std::string same_length_other = kRolloutA;
  same_length_other[2] = 'T';
  struct Case {
    std::string name;
    std::function<void(CodexHome&)> change;
    std::string error;
    std::size_t backups;
  } cases[] = {
      {"left alone", [](CodexHome&) {}, "ok", 1},
      {"written again with the same bytes", [&](CodexHome& f) { write_file(f.at(rollout), kRolloutA); }, "ok", 1},
      {"appended to", [&](CodexHome& f) { write_file(f.at(rollout), kRolloutA + "{\"type\":\"turn\"}\n"); },
       "plan_stale: A source file changed; preview again", 0},
      {"rewritten with as many other bytes", [&](CodexHome& f) { write_file(f.at(rollout), same_length_other); },
       "plan_stale: A source file changed; preview again", 0},
      {"removed", [&](CodexHome& f) { std::filesystem::remove(f.at(rollout)); },
       "plan_stale: A source file changed; preview again", 0},
      {"replaced by a link",
       [&](CodexHome& f) {
         std::filesystem::remove(f.at(rollout));
         std::filesystem::create_symlink(f.tmp / "outside.jsonl", f.at(rollout));
       },
       "unsafe_path: A restore target became a symbolic link", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CodexHome f;
    auto preview = f.preview();
    ASSERT_TRUE(preview) << preview.error();
    const std::string plan_id = (*preview)["planId"];
    {
      // The plan keeps the stamp each changed session file had when it was read.
      auto table = f.engine.plan_lock.lock();
      const ConnectionPlan* plan = (*table)->find(plan_id);
      ASSERT_NE(plan, nullptr);
      for (const FileChange& change : plan->files) {
        EXPECT_EQ(change.before_stamp, **platform::entry_stamp(change.path)) << change.path;
      }
    }
    // Past the resolution of the file system's time stamps, so that a change
    // of the same size shows in the stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c.change(f);
    EXPECT_EQ(error_of(apply_plan(f.context(), plan_id, f.data_dir)), c.error);
    EXPECT_EQ(f.backups().size(), c.backups);
  }
}

// A session file of several blocks is read for two jobs at once; patches at its
// start, across a block's end and on its last line without a line feed each
// land in place, and the restore brings the file back byte for byte.
TEST(HistoryMigration, ABigSessionFileIsPatchedAcrossItsBlocks) {
  ApplyFixture f;
  const std::string filler = "{\"type\":\"response_item\",\"payload\":{\"text\":\"" + std::string(700, 'y') + "\"}}\n";
  std::string content = kMetaOld + "\n";
  while (content.size() < 1024 * 1024 - 40) content += filler;
  const std::size_t across = content.size();  // this record runs past the first MiB
  content += kMetaDup + "\n";
  while (content.size() < 9 * 1024 * 1024) content += filler;
  content += kMetaOld;
  ASSERT_GT(across + kMetaDup.size(), 1024u * 1024);
  write_file(f.at("sessions/big.jsonl"), content);

  auto preview = preview_history_migration(f.context(), Json::object(), f.home);
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ((*preview)["changes"][0]["before"], "3 non-OpenAI session_meta records");
  auto applied = apply_plan(f.context(), (*preview)["planId"].get<std::string>(), f.data_dir);
  ASSERT_TRUE(applied) << applied.error();
  const std::string old_patched = R"({"payload":{"id":"sess-old","model_provider":"openai"},"type":"session_meta"})";
  const std::string dup_patched = R"({"payload":{"id":"sess-a","model_provider":"openai"},"type":"session_meta"})";
  const std::size_t last = content.size() - kMetaOld.size();
  const std::string expected =
      old_patched + "\n" + content.substr(kMetaOld.size() + 1, across - kMetaOld.size() - 1) + dup_patched + "\n" +
      content.substr(across + kMetaDup.size() + 1, last - across - kMetaDup.size() - 1) + old_patched;
  EXPECT_TRUE(read_file(f.at("sessions/big.jsonl")) == expected);
  auto restored = restore_backup_command(f.context(), (*applied)["backupId"].get<std::string>(), f.data_dir);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_TRUE(read_file(f.at("sessions/big.jsonl")) == content);
}

TEST(HistoryMigration, ADatabaseWithoutRowsToChangeIsNoChange) {
  ApplyFixture f;
  write_file(f.at("sessions/a.jsonl"), kMetaOld + "\n");
  run_sql(f.at("state_1.sqlite"),
          "CREATE TABLE threads (id TEXT, model_provider TEXT);"
          "INSERT INTO threads VALUES ('sess-old', 'openai'), ('sess-old', NULL), ('other', 'x')");
  auto preview = preview_history_migration(f.context(), Json::object(), f.home);
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ((*preview)["changes"].size(), 1u);
  EXPECT_EQ((*preview)["stats"]["sqliteRows"], 0);
}

}  // namespace
}  // namespace tavro::engine
