/*
 * Runs plans through the apply engine in a home built by ApplyFixture and checks the answer, the
 * target files and databases, and the backup directory afterwards. Most scenarios hang on
 * `engine.seams.at_step`, a hook the engine calls with a step's name: a test uses it to log the
 * order, edit a target at a chosen moment, look at the locks, or return a failure in place of the
 * step. The apply under test first checks the plan, then copies the targets into a backup, checks
 * the sources again, writes target after target while the manifest records each step, and ends by
 * marking the manifest completed. Table-driven tests build a new fixture for each case, because an
 * apply changes the plan table, the clock-dependent state and the home.
 */
#include "engine/apply_engine.h"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/ids.h"
#include "engine/backup_access.h"
#include "engine/backup_creation.h"
#include "engine/file_hash.h"
#include "engine/home_lock.h"
#include "engine/plan_execution.h"
#include "engine/plan_store.h"
#include "platform/files.h"
#include "support/apply_fixture.h"

namespace tavro::engine {
namespace {

using testing::ApplyFixture;
using testing::backup_id_of;
using testing::JournalMode;
using testing::read_file;
using testing::run_sql;
using testing::state_rows;
using testing::write_file;

// The text mixes CRLF and LF line ends and has no newline at its end, so a patched copy that
// normalised line ends or added a final newline would differ from the expected bytes.
const std::string kSession =
    "{\"type\":\"turn\"}\r\n{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"x\"}}\r\nmiddle\n"
    "{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"y\"}}";

// The two session_meta lines of kSession, each replaced by a shorter or longer line.
std::vector<ContentPatch> session_patches() {
  // Offsets are bytes and each range is half open. The turn line takes 17 bytes, so the first
  // patch covers 17 to 75, its CRLF included, which is why its replacement brings a CRLF of its
  // own. "middle\n" fills 75 to 82 and is copied as it is. The second patch covers 82 to 138, the
  // end of the text, and so needs no line end.
  const std::size_t first = kSession.find("{\"type\":\"session_meta\"");
  const std::size_t first_end = kSession.find("\r\n", first) + 2;
  const std::size_t second = kSession.find("{\"type\":\"session_meta\"", first_end);
  return {{first, first_end, "{\"a\":1}\r\n"},
          {second, kSession.size(), "{\"payload\":{\"model_provider\":\"openai\"}}"}};
}

using testing::permissions_of;

// The manifest as any reader finds it on the disk (its journal replayed), as a
// short text: its status, then each entry's state, with "+" for a database
// entry that has its after hash.
std::string manifest_summary(const std::filesystem::path& backup_dir) {
  // The first steps of an apply come before manifest.json is written, and a hook may ask then, so
  // a missing manifest is an ordinary answer here and not an error.
  if (!std::filesystem::exists(backup_dir / "manifest.json")) return "-";
  // The directory's name is the backup id, which read_manifest takes besides the path. A manifest
  // that cannot be read becomes the word "unreadable", so it shows up in the compared step list at
  // the step where it happened.
  auto manifest = read_manifest(backup_dir.filename().string(), backup_dir);
  if (!manifest) return "unreadable";
  std::string text = manifest->status + ":";
  // Entries follow the plan's order, files first and databases after them. Before the copies are
  // finished the list is empty and the text ends at the colon, as in "preparing:".
  for (std::size_t i = 0; i < manifest->files.size(); ++i) {
    const auto& entry = manifest->files[i];
    if (i > 0) text += ",";
    text += entry.state;
    if (entry.database && entry.after_hash) text += "+";
  }
  return text;
}

// Parses manifest.json alone, without replaying the journal, so it shows what the whole manifest
// held when it was last written. That is enough once an apply has ended, since the final statuses
// the tests look for are in that file. A parse error is thrown, which fails the calling test with
// the error as its text.
Manifest stored_manifest(const std::filesystem::path& backup_dir) {
  auto manifest = parse_manifest(read_file(backup_dir / "manifest.json"));
  if (!manifest) throw std::runtime_error(manifest.error());
  return *manifest;
}

// Folds both outcomes into one string, so a test can compare an expected error directly. An
// unexpected success then fails with its JSON in the message, and two successes are equal only if
// their JSON is equal.
std::string error_of(const Result<Json>& result) { return result ? "ok: " + result->dump() : result.error(); }

// A plan with every kind of target: an existing file and a new one written
// whole, a patched session file, a database in rollback-journal mode and one in
// WAL mode.
struct FullPlan {
  explicit FullPlan(ApplyFixture& f)
      : plan_id(f.register_plan(
            {f.whole("config.toml", "model = \"old\"\n", "model = \"new\"\n"),
             f.whole("auth.json", std::nullopt, "{\n  \"key\": \"k\"\n}"),
             f.patch("sessions/2025/a.jsonl", kSession, session_patches())},
            {f.database("state_5.sqlite", JournalMode::Delete), f.database("state_6.sqlite", JournalMode::Wal)})),
        rows_before(state_rows(f.at("state_5.sqlite"))) {}

  void expect_untouched(const ApplyFixture& f) const {
    EXPECT_EQ(read_file(f.at("config.toml")), "model = \"old\"\n");
    EXPECT_FALSE(std::filesystem::exists(f.at("auth.json")));
    EXPECT_EQ(read_file(f.at("sessions/2025/a.jsonl")), kSession);
    EXPECT_EQ(state_rows(f.at("state_5.sqlite")), rows_before);
    EXPECT_EQ(state_rows(f.at("state_6.sqlite")), rows_before);
    EXPECT_EQ(f.leftover_temporaries(), std::vector<std::string>{});
  }

  // Members are initialised in the order they are declared, so plan_id has to stay above
  // rows_before: building the plan creates state_5.sqlite, which rows_before then reads. The rows
  // of this one database serve for both, as the two start with the same content.
  std::string plan_id;
  std::string rows_before;
};

const std::string& kMigratedRows = testing::kMigratedStateRows;

TEST(ApplyPlan, BacksUpWritesAndVerifiesEveryTargetRecordingEachStep) {
  ApplyFixture f;
  FullPlan plan(f);
  std::vector<std::string> seen;
  std::optional<std::string> wal_source_hash_after_backup;
  // The hook runs before the step it names takes effect, and the disk is read afresh at each call.
  // The recorded pair is therefore the step about to happen and the manifest a reader would find
  // if the process stopped right there.
  f.engine.seams.at_step = [&](std::string_view step) -> Status {
    const auto backups = f.backups();
    seen.push_back(std::string(step) + " | " + (backups.empty() ? "-" : manifest_summary(backups.front())));
    // By this step all copies are flushed and no target has been written, so a difference from
    // plan_hash could only come from making the backup. The WAL database is the one watched
    // because closing the last connection to such a database normally checkpoints it, which
    // changes the main file.
    if (step == "manifest: prepared") wal_source_hash_after_backup = *hash_database(f.at("state_6.sqlite"));
    return {};
  };
  const auto plan_hash = *hash_database(f.at("state_6.sqlite"));

  auto applied = f.apply(plan.plan_id);
  ASSERT_TRUE(applied) << applied.error();
  // The id is new for each apply, so it is taken from the answer and put back into the expected
  // JSON, where it must appear both as backupId and as runId. The directory's name is compared
  // with it further down.
  const std::string backup_id = (*applied)["backupId"];
  EXPECT_EQ(*applied, (Json{{"backupId", backup_id},
                            {"changedFiles", 3},
                            {"restartRequired", true},
                            {"runId", backup_id},
                            {"stats",
                             {{"candidateSessions", 2},
                              {"changedFiles", 3},
                              {"scannedFiles", 1},
                              {"skippedFiles", 0},
                              {"sqliteRows", 6}}},
                            {"warnings", {"first warning", "second warning"}}}));

  // Five targets in manifest order: files 0 to 2, then databases 0 and 1.
  const std::string p5 = "prepared,prepared,prepared,prepared,prepared";
  // A "manifest:" step still sees the previous record: "manifest: file 0: pending" finds prepared,
  // and only "file 0: replacing" finds pending. A target is thus marked pending on the disk before
  // it is touched and applied only afterwards, so an interruption between the two leaves a visible
  // pending entry. For a database the after hash is stored once the commit is done, while the
  // entry is still pending. File 1 has no backup step, because auth.json does not exist yet.
  const std::vector<std::string> expected = {
      "manifest: preparing | -",
      "backup file 0: flushing the copy | preparing:",
      "backup file 2: flushing the copy | preparing:",
      "backup database 0: flushing the copy | preparing:",
      "backup database 1: flushing the copy | preparing:",
      "manifest: prepared | preparing:",
      "manifest: applying | prepared:" + p5,
      "manifest: file 0: pending | applying:" + p5,
      "file 0: replacing | applying:pending,prepared,prepared,prepared,prepared",
      "file 0: replaced | applying:pending,prepared,prepared,prepared,prepared",
      "manifest: file 0: applied | applying:pending,prepared,prepared,prepared,prepared",
      "manifest: file 1: pending | applying:applied,prepared,prepared,prepared,prepared",
      "file 1: replacing | applying:applied,pending,prepared,prepared,prepared",
      "file 1: replaced | applying:applied,pending,prepared,prepared,prepared",
      "manifest: file 1: applied | applying:applied,pending,prepared,prepared,prepared",
      "manifest: file 2: pending | applying:applied,applied,prepared,prepared,prepared",
      "file 2: replacing | applying:applied,applied,pending,prepared,prepared",
      "file 2: replaced | applying:applied,applied,pending,prepared,prepared",
      "manifest: file 2: applied | applying:applied,applied,pending,prepared,prepared",
      "manifest: database 0: pending | applying:applied,applied,applied,prepared,prepared",
      "database 0: begun | applying:applied,applied,applied,pending,prepared",
      "manifest: database 0: committing | applying:applied,applied,applied,pending,prepared",
      "database 0: committing | applying:applied,applied,applied,pending,prepared",
      "database 0: committed | applying:applied,applied,applied,pending,prepared",
      "manifest: database 0: committed | applying:applied,applied,applied,pending,prepared",
      "database 0: checking | applying:applied,applied,applied,pending+,prepared",
      "database 0: checkpointing | applying:applied,applied,applied,pending+,prepared",
      "database 0: closing | applying:applied,applied,applied,pending+,prepared",
      "manifest: database 0: applied | applying:applied,applied,applied,pending+,prepared",
      "manifest: database 1: pending | applying:applied,applied,applied,applied+,prepared",
      "database 1: begun | applying:applied,applied,applied,applied+,pending",
      "manifest: database 1: committing | applying:applied,applied,applied,applied+,pending",
      "database 1: committing | applying:applied,applied,applied,applied+,pending",
      "database 1: committed | applying:applied,applied,applied,applied+,pending",
      "manifest: database 1: committed | applying:applied,applied,applied,applied+,pending",
      "database 1: checking | applying:applied,applied,applied,applied+,pending+",
      "database 1: checkpointing | applying:applied,applied,applied,applied+,pending+",
      "database 1: closing | applying:applied,applied,applied,applied+,pending+",
      "manifest: database 1: applied | applying:applied,applied,applied,applied+,pending+",
      "manifest: completed | applying:applied,applied,applied,applied+,applied+",
  };
  EXPECT_EQ(seen, expected);
  // The copy of a database leaves the source as the plan saw it.
  EXPECT_EQ(wal_source_hash_after_backup, plan_hash);

  // The targets hold what the plan wrote, byte for byte and row for row.
  EXPECT_EQ(read_file(f.at("config.toml")), "model = \"new\"\n");
  EXPECT_EQ(read_file(f.at("auth.json")), "{\n  \"key\": \"k\"\n}");
  // Bytes 0 to 17 and 75 to 82 come from the old file, the rest from the patches: 17 + 9 + 7 + 39
  // makes 72 bytes. The CRLF and LF line ends outside the patches must survive.
  EXPECT_EQ(read_file(f.at("sessions/2025/a.jsonl")),
            "{\"type\":\"turn\"}\r\n{\"a\":1}\r\nmiddle\n{\"payload\":{\"model_provider\":\"openai\"}}");
  EXPECT_EQ(state_rows(f.at("state_5.sqlite")), kMigratedRows);
  EXPECT_EQ(state_rows(f.at("state_6.sqlite")), kMigratedRows);
  EXPECT_EQ(f.leftover_temporaries(), std::vector<std::string>{});

  // The backup: private copies of what existed, the manifest completed.
  ASSERT_EQ(f.backups().size(), 1u);
  const auto dir = f.backups().front();
  EXPECT_EQ(dir.filename(), backup_id);
  // The whole set of names is compared, so a leftover manifest.journal or an empty copy made for
  // the missing file 1 would fail here.
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir)) names.insert(item.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"database-0.sqlite", "database-1.sqlite", "file-0.backup", "file-2.backup",
                                          "manifest.json"}));
  EXPECT_EQ(permissions_of(dir), 0700u);
  for (const auto& name : names) EXPECT_EQ(permissions_of(dir / name), 0600u) << name;
  EXPECT_EQ(read_file(dir / "file-0.backup"), "model = \"old\"\n");
  EXPECT_EQ(read_file(dir / "file-2.backup"), kSession);
  EXPECT_EQ(state_rows(dir / "database-0.sqlite"), plan.rows_before);
  EXPECT_EQ(state_rows(dir / "database-1.sqlite"), plan.rows_before);

  const Manifest manifest = stored_manifest(dir);
  EXPECT_EQ(manifest.status, "completed");
  EXPECT_EQ(manifest.kind, "connection");
  EXPECT_EQ(manifest.agent_id, "codex-cli");
  EXPECT_EQ(manifest.home, f.home);
  ASSERT_EQ(manifest.files.size(), 5u);
  // The target that did not exist still has an entry and a backup name, though no file of that
  // name is in the directory. `existed` being false, with no before or source hash, is what tells
  // a roll-back or restore that going back means removing the file.
  const auto& missing = manifest.files[1];
  EXPECT_EQ(missing.backup_name, "file-1.backup");
  EXPECT_FALSE(missing.existed);
  EXPECT_FALSE(missing.before_hash);
  EXPECT_FALSE(missing.source_hash);
  EXPECT_EQ(manifest.files[0].before_hash, sha256_hex("model = \"old\"\n"));
  EXPECT_EQ(manifest.files[0].after_hash, sha256_hex("model = \"new\"\n"));
  // Databases follow the three files, so entry 3 belongs to database-0 and entry 4 to database-1.
  for (std::size_t k = 3; k < 5; ++k) {
    const auto& entry = manifest.files[k];
    EXPECT_TRUE(entry.database);
    EXPECT_EQ(entry.backup_name, "database-" + std::to_string(k - 3) + ".sqlite");
    // before_hash is taken over the bytes of the copy in the backup, while source_hash and
    // after_hash describe the database in its own place. The copy may hold the same rows in other
    // bytes, so the two kinds of hash cannot stand in for each other.
    EXPECT_EQ(entry.before_hash, **hash_regular_file(dir / entry.backup_name));
    EXPECT_EQ(entry.after_hash, *hash_database(entry.path));
    EXPECT_EQ(entry.source_hash, k == 4 ? plan_hash : std::optional<std::string>(manifest.files[3].source_hash));
  }

  // A repeated apply answers the stored result and backs up nothing again;
  // the plan has left the table.
  f.engine.seams.at_step = nullptr;
  EXPECT_EQ(error_of(f.apply(plan.plan_id)), error_of(applied));
  EXPECT_EQ(f.backups().size(), 1u);
  // The answer false shows that the plan is no longer in the table. The apply after it still gets
  // the stored result, so the result is kept apart from the plan and the cancel does not remove
  // it.
  EXPECT_EQ(*cancel_plan(f.engine, plan.plan_id), (Json{{"cancelled", false}, {"planId", plan.plan_id}}));
  EXPECT_EQ(error_of(f.apply(plan.plan_id)), error_of(applied));
}

// Recording a step costs the same however many targets the plan has: once the
// targets' writing begins, manifest.json stays as it was written then and each
// step goes into the journal beside it, until the completed manifest replaces both.
TEST(ApplyPlan, EachTargetsStepsGoIntoTheJournalWhileTheWholeManifestWaitsForTheEnd) {
  ApplyFixture f;
  FullPlan plan(f);
  std::map<std::string, std::string> whole_at;  // manifest.json's text at each target's replace
  bool journal_during = true;
  f.engine.seams.at_step = [&](std::string_view step) -> Status {
    // The check for "manifest" is needed because "manifest: database 0: committing" ends in ":
    // committing" too. Without it the two databases would add two more entries and the map would
    // hold seven instead of five.
    if (step.starts_with("manifest") || (!step.ends_with(": replacing") && !step.ends_with(": committing"))) return {};
    const auto dir = f.backups().front();
    whole_at[std::string(step)] = read_file(dir / "manifest.json");
    journal_during = journal_during && std::filesystem::exists(dir / "manifest.journal");
    return {};
  };
  auto applied = f.apply(plan.plan_id);
  ASSERT_TRUE(applied) << applied.error();

  ASSERT_EQ(whole_at.size(), 5u);  // three files, two databases
  for (const auto& [step, text] : whole_at) {
    // Each text is compared with the first one in the map's order, so a single rewrite between any
    // two targets shows. Only the step is printed on failure, not both manifests.
    EXPECT_TRUE(text == whole_at.begin()->second) << step << " rewrote manifest.json";
    EXPECT_EQ(parse_manifest(text)->status, "applying") << step;
  }
  EXPECT_TRUE(journal_during);
  const auto dir = f.backups().front();
  EXPECT_FALSE(std::filesystem::exists(dir / "manifest.journal"));
  EXPECT_EQ(manifest_summary(dir), "completed:applied,applied,applied,applied+,applied+");
  // With the journal gone, reading the file alone and reading it the way other code does must give
  // the same manifest. The final write has therefore taken in every step that was only in the
  // journal.
  EXPECT_EQ(stored_manifest(dir), *read_manifest(dir.filename().string(), dir));
}

TEST(ApplyPlan, RefusesPlansThatCannotBeAppliedBeforeMakingABackup) {
  struct Case {
    std::string name;
    std::function<std::string(ApplyFixture&)> make;  // registers a plan, returns its id
    std::string error;
  };
  const std::vector<Case> cases = {
      {"never registered", [](ApplyFixture&) { return new_uuid_v4(); }, "plan_missing: Preview again"},
      {"cancelled",
       [](ApplyFixture& f) {
         // The cancel has to come after the registration, for only then is there an entry to
         // remove. The apply then answers as it does for an id that was never known.
         auto id = f.register_plan({f.whole("a.toml", "a", "b")}, {});
         (void)cancel_plan(f.engine, id);
         return id;
       },
       "plan_missing: Preview again"},
      {"older than 900 seconds",
       [](ApplyFixture& f) {
         auto id = f.register_plan({f.whole("a.toml", "a", "b")}, {});
         // One nanosecond past the limit. Exactly 900 seconds is still accepted, as the next test
         // shows, so the comparison in the engine is "older than" and not "at least".
         f.clock.advance(std::chrono::seconds(900) + std::chrono::nanoseconds(1));
         return id;
       },
       "plan_expired: Scan again"},
      {"target edited after the preview",
       [](ApplyFixture& f) {
         auto id = f.register_plan({f.whole("a.toml", "a", "b"), f.whole("b.toml", "c", "d")}, {});
         write_file(f.at("b.toml"), "edited");
         return id;
       },
       "plan_stale: A source file changed; preview again"},
      {"file created since the preview",
       [](ApplyFixture& f) {
         // No before text means the plan expects the path to be absent. A file that has appeared
         // there since counts as a change, otherwise the apply would replace content the preview
         // did not see.
         auto id = f.register_plan({f.whole("new.toml", std::nullopt, "b")}, {});
         write_file(f.at("new.toml"), "someone else's");
         return id;
       },
       "plan_stale: A source file changed; preview again"},
      {"database changed",
       [](ApplyFixture& f) {
         auto id = f.register_plan({}, {f.database("state_5.sqlite", JournalMode::Delete)});
         run_sql(f.at("state_5.sqlite"), "UPDATE threads SET title = 'renamed' WHERE id = 't2'");
         return id;
       },
       "plan_stale: A source database changed; preview again"},
      {"related file changed",
       [](ApplyFixture& f) {
         auto plan = f.make_plan({f.whole("a.toml", "a", "b")}, {});
         // A related file is not written by the plan, but the plan was worked out from its state.
         // Here that state is "absent", so creating the file makes the plan stale although a.toml
         // itself is unchanged.
         plan.related_files.push_back({f.at("related.json"), std::nullopt});
         write_file(f.at("related.json"), "{}");
         // The id is copied out first, because the plan is moved into the table on the next line.
         auto id = plan.plan_id;
         (void)register_plan(f.engine, std::move(plan));
         return id;
       },
       "plan_stale: A related configuration file changed; preview again"},
      {"target outside the home",
       [](ApplyFixture& f) {
         auto change = f.whole("a.toml", "a", "b");
         // `whole` creates a.toml inside the home, then the target's path is turned to a place
         // beside the home. The plan is registered without complaint, so it is the apply that must
         // refuse it.
         change.path = f.tmp / "elsewhere.toml";
         return f.register_plan({change}, {});
       },
       "unsafe_backup: Backup target escapes its home"},
      {"target behind a link",
       [](ApplyFixture& f) {
         std::filesystem::create_directories(f.tmp / "real");
         // By its text the path linked/a.toml stays inside the home, and only the file system
         // shows that the directory is a link leading out of it. This is why it gets another error
         // than the path that is plainly outside.
         std::filesystem::create_directory_symlink(f.tmp / "real", f.at("linked"));
         return f.register_plan({f.whole("linked/a.toml", "a", "b")}, {});
       },
       "unsafe_path: A restore target became a symbolic link"},
      {"only related files",
       [](ApplyFixture& f) {
         // The related file is absent as recorded, so nothing is stale. The plan is refused
         // because it has neither a file nor a database to change.
         auto plan = f.make_plan({}, {});
         plan.related_files.push_back({f.at("related.json"), std::nullopt});
         auto id = plan.plan_id;
         (void)register_plan(f.engine, std::move(plan));
         return id;
       },
       "empty_import: No changes to apply"},
  };
  for (const auto& c : cases) {
    ApplyFixture f;
    const std::string id = c.make(f);
    EXPECT_EQ(error_of(f.apply(id)), c.error) << c.name;
    EXPECT_EQ(f.backups().size(), 0u) << c.name;
  }
}

TEST(ApplyPlan, APlanOfExactly900SecondsStillApplies) {
  ApplyFixture f;
  const auto id = f.register_plan({f.whole("a.toml", "a", "b")}, {});
  f.clock.advance(std::chrono::seconds(900));
  EXPECT_TRUE(f.apply(id));
  EXPECT_EQ(read_file(f.at("a.toml")), "b");
}

TEST(ApplyPlan, AnExpiredPlanStaysInTheTable) {
  ApplyFixture f;
  const auto id = f.register_plan({f.whole("a.toml", "a", "b")}, {});
  f.clock.advance(std::chrono::seconds(901));
  EXPECT_EQ(error_of(f.apply(id)), "plan_expired: Scan again");
  // The cancel answers true, which shows the entry was still there to be removed after the expired
  // apply.
  EXPECT_EQ((*cancel_plan(f.engine, id))["cancelled"], true);
}

TEST(ApplyPlan, AHomeLockedByAnotherHolderIsBusy) {
  ApplyFixture f;
  const auto id = f.register_plan({f.whole("a.toml", "a", "b")}, {});
  // The guard has to stay alive until the apply has answered, so it keeps a name although only its
  // success is checked. A home that is locked is reported as busy at once, unlike the engine's own
  // locks, on which a second caller waits.
  auto held = lock_home(f.home, f.data_dir, f.context().roots);
  ASSERT_TRUE(held);
  EXPECT_EQ(error_of(f.apply(id)), "operation_busy: Another Tavro process is changing this data directory");
  EXPECT_EQ(read_file(f.at("a.toml")), "a");
}

TEST(ApplyPlan, ASourceChangedWhileItIsBackedUpStopsTheApplyWithTheBackupLeftBehind) {
  // The two steps lie on either side of the copying. An edit at "manifest: preparing" comes after
  // the first check and is found while the file is copied; an edit at "manifest: prepared" is
  // found by the second check, which runs before anything is written. In both cases no target has
  // changed, so there is nothing to roll back and the manifest keeps the last status it reached.
  for (const std::string step : {"manifest: preparing", "manifest: prepared"}) {
    ApplyFixture f;
    const auto id = f.register_plan({f.whole("a.toml", "a", "b")}, {});
    f.engine.seams.at_step = [&](std::string_view at) -> Status {
      if (at == step) write_file(f.at("a.toml"), "edited by another program");
      return {};
    };
    const std::string expected = step == "manifest: preparing" ? "plan_stale: Source changed during backup"
                                                               : "plan_stale: A source file changed; preview again";
    EXPECT_EQ(error_of(f.apply(id)), expected);
    EXPECT_EQ(read_file(f.at("a.toml")), "edited by another program");
    ASSERT_EQ(f.backups().size(), 1u);
    EXPECT_EQ(stored_manifest(f.backups().front()).status, step == "manifest: preparing" ? "preparing" : "prepared");
  }
}

// A failure at a write step after other targets were written: the backup goes
// back, every target as it was before, byte for byte and row for row.
TEST(ApplyPlan, AFailureAtAnyWriteStepRollsEverythingBack) {
  struct Case {
    std::string name;
    // An empty string matches no step name, so the trigger cases inject nothing and fail through
    // SQLite itself.
    std::string step;     // the seam that fails, if any
    std::string failure;  // what it answers
    std::string trigger_database;
    std::string reason_prefix;
  };
  const std::string trigger = "provider rows are read-only";
  const std::vector<Case> cases = {
      {"rename of the new file", "file 1: replacing", "write_failed: Injected rename failure", "",
       "write_failed: Injected rename failure"},
      {"rename of the patched file", "file 2: replacing", "write_failed: Injected rename failure", "",
       "write_failed: Injected rename failure"},
      {"update refused by a trigger", "", "", "state_5.sqlite", "write_failed: "},
      {"update refused by a trigger in WAL mode", "", "", "state_6.sqlite", "write_failed: "},
      {"integrity check", "database 0: checking", "verification_failed: Injected integrity failure", "",
       "verification_failed: Injected integrity failure"},
      {"integrity check in WAL mode", "database 1: checking", "verification_failed: Injected integrity failure", "",
       "verification_failed: Injected integrity failure"},
      {"checkpoint in WAL mode", "database 1: checkpointing", "db_busy: Injected checkpoint failure", "",
       "db_busy: Injected checkpoint failure"},
      {"commit not reached", "database 1: committing", "write_failed: Injected commit failure", "",
       "write_failed: Injected commit failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApplyFixture f;
    std::vector<FileChange> files = {f.whole("config.toml", "model = \"old\"\n", "model = \"new\"\n"),
                                     f.whole("auth.json", std::nullopt, "{}"),
                                     f.patch("sessions/2025/a.jsonl", kSession, session_patches())};
    std::vector<DatabaseChange> databases;
    for (const std::string name : {"state_5.sqlite", "state_6.sqlite"}) {
      auto change = f.database(name, name == "state_6.sqlite" ? JournalMode::Wal : JournalMode::Delete);
      if (name == c.trigger_database) {
        run_sql(change.path, "CREATE TRIGGER refuse BEFORE UPDATE ON local_thread_catalog BEGIN SELECT RAISE(ABORT, '" +
                                 trigger + "'); END;");
        // Creating the trigger changes the database after the fixture has hashed it. Without a new
        // hash the apply would stop at its first check with plan_stale and never reach the update
        // that the trigger refuses.
        change.hash = *hash_database(change.path);
      }
      databases.push_back(std::move(change));
    }
    // One reading serves for both databases, which start with the same rows.
    const std::string rows_before = state_rows(f.at("state_5.sqlite"));
    const std::string id = f.register_plan(std::move(files), std::move(databases));
    f.engine.seams.at_step = [&](std::string_view step) -> Status {
      if (step == c.step) return fail(c.failure);
      return {};
    };

    const std::string error = error_of(f.apply(id));
    EXPECT_TRUE(error.starts_with("operation_rolled_back: " + c.reason_prefix)) << error;
    if (!c.trigger_database.empty()) {
      EXPECT_NE(error.find(trigger), std::string::npos) << error;
    }
    const std::string backup_id = backup_id_of(error);
    ASSERT_EQ(f.backups().size(), 1u);
    EXPECT_EQ(f.backups().front().filename(), backup_id);
    EXPECT_EQ(stored_manifest(f.backups().front()).status, "rolled_back");

    EXPECT_EQ(read_file(f.at("config.toml")), "model = \"old\"\n");
    EXPECT_FALSE(std::filesystem::exists(f.at("auth.json")));
    EXPECT_EQ(read_file(f.at("sessions/2025/a.jsonl")), kSession);
    EXPECT_EQ(state_rows(f.at("state_5.sqlite")), rows_before);
    EXPECT_EQ(state_rows(f.at("state_6.sqlite")), rows_before);
    // A failure at "replacing" comes when the new content is already in a temporary file beside
    // the target, so the roll-back path has to remove that file too.
    EXPECT_EQ(f.leftover_temporaries(), std::vector<std::string>{});

    // The plan stays. Once the cause is gone it applies again, unless a
    // database went back: its copy holds the same rows in other bytes.
    f.engine.seams.at_step = nullptr;
    auto again = f.apply(id);
    // A failure at a file step comes before any database is written, and files go back byte for
    // byte, so the plan's hashes still match. With "database 1: committing", database 0 was
    // already committed and came back from its copy, whose bytes differ, so the plan is stale. The
    // trigger cases check nothing more here, since their trigger is still in place.
    if (c.trigger_database.empty() && !c.step.starts_with("database")) {
      ASSERT_TRUE(again) << again.error();
      EXPECT_NE((*again)["backupId"], backup_id);
      EXPECT_EQ(state_rows(f.at("state_6.sqlite")), kMigratedRows);
    } else if (c.trigger_database.empty()) {
      EXPECT_EQ(error_of(again), "plan_stale: A source database changed; preview again");
    }
  }
}

TEST(ApplyPlan, ATargetChangedBetweenTheChecksAndItsWriteIsNotOverwritten) {
  struct Case {
    std::string name;
    std::string step;
    std::function<void(ApplyFixture&)> change;
    std::string error;
  };
  // Both edits come after the last check of the whole plan, so only the check made just before
  // each target's own write can find them. In the first case b.toml is edited while file 0 is
  // about to be written: a.toml becomes "A" first, then file 1 is refused, and the roll-back must
  // return a.toml to "a".
  const std::vector<Case> cases = {
      {"whole file", "manifest: file 0: pending", [](ApplyFixture& f) { write_file(f.at("b.toml"), "edited"); },
       "operation_rolled_back: plan_stale: File changed before write; backupId="},
      {"database", "manifest: file 0: applied",
       [](ApplyFixture& f) { run_sql(f.at("state_5.sqlite"), "UPDATE threads SET title = 'x' WHERE id = 't2'"); },
       "operation_rolled_back: plan_stale: Database changed before write; backupId="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApplyFixture f;
    const auto id = f.register_plan({f.whole("a.toml", "a", "A"), f.whole("b.toml", "b", "B")},
                                    {f.database("state_5.sqlite", JournalMode::Delete)});
    f.engine.seams.at_step = [&](std::string_view step) -> Status {
      if (step == c.step) c.change(f);
      return {};
    };
    const std::string error = error_of(f.apply(id));
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    EXPECT_EQ(read_file(f.at("a.toml")), "a");
  }
}

// A session file that another program rewrites while it is patched never
// replaces the user's file; the roll-back then finds a pending target it cannot
// decide on and asks for a restore.
TEST(ApplyPlan, APatchedFileThatChangedWhileCopyingIsNotRenamedOverTheTarget) {
  // The first rewrite leaves 20 bytes, which ends inside the first patch's range of 17 to 75. The
  // second keeps all 138 bytes and both patched ranges and differs only in byte 0, so neither the
  // length nor the replaced lines give it away; the copied bytes themselves have to be checked.
  const std::vector<std::pair<std::string, std::string>> rewrites = {
      {"shortened below a patch", kSession.substr(0, 20)},
      {"same length, other bytes", "X" + kSession.substr(1)},
  };
  for (const auto& [name, rewritten] : rewrites) {
    SCOPED_TRACE(name);
    ApplyFixture f;
    const auto id =
        f.register_plan({f.patch("sessions/a.jsonl", kSession, session_patches())}, {}, "codex-desktop", "history");
    f.engine.seams.at_step = [&](std::string_view step) -> Status {
      // The sources have been checked for the last time before this step, and the copying of the
      // session file is still to come.
      if (step == "manifest: file 0: pending") write_file(f.at("sessions/a.jsonl"), rewritten);
      return {};
    };
    const std::string error = error_of(f.apply(id));
    EXPECT_TRUE(error.starts_with("restore_required: plan_stale: Session changed while copying; restore_conflict: "))
        << error;
    EXPECT_EQ(read_file(f.at("sessions/a.jsonl")), rewritten);
    EXPECT_EQ(f.leftover_temporaries(), std::vector<std::string>{});
    EXPECT_EQ(stored_manifest(f.backups().front()).status, "restore_required");
  }
}

// A session file's stamp, taken by the preview, spares the apply reading the
// file again only to compare it: whatever happens to the file, what the apply
// writes is still checked byte for byte before it replaces anything.
TEST(ApplyPlan, ASessionFileStampedByThePreviewIsStillCheckedByteForByte) {
  struct Case {
    std::string name;
    // Changes the file after the preview; answers the step at which to change it again.
    std::function<void(ApplyFixture&, engine::FileChange&)> after_preview;
    std::string at_step;  // where `rewrite` is written, if anywhere
    std::string rewrite;
    std::string error;
    std::string file_after;
    std::string manifest_status;  // of the backup left behind, "-" for none
  } cases[] = {
      {"edited after the preview",
       [](ApplyFixture& f, engine::FileChange&) { write_file(f.at("sessions/a.jsonl"), "edited\n"); }, "", "",
       "plan_stale: A source file changed; preview again", "edited\n", "-"},
      // Rewritten in the very moment the preview took its stamp: the stamp
      // still matches, the bytes do not.
      {"changed within the stamp's resolution",
       [](ApplyFixture&, engine::FileChange& change) { change.before_hash = sha256_hex("other bytes"); }, "", "",
       "plan_stale: Source changed during backup", kSession, "preparing"},
      {"replaced by another program once written", [](ApplyFixture&, engine::FileChange&) {}, "file 0: replaced",
       "another program's\n", "restore_required: verification_failed: Written file hash mismatch; restore_conflict: ",
       "another program's\n", "restore_required"},
      {"left alone", [](ApplyFixture&, engine::FileChange&) {}, "", "", "ok",
       "{\"type\":\"turn\"}\r\n{\"a\":1}\r\nmiddle\n{\"payload\":{\"model_provider\":\"openai\"}}", "completed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApplyFixture f;
    engine::FileChange change = f.patch("sessions/a.jsonl", kSession, session_patches());
    // The stamp has to be taken before after_preview runs, as a preview would do it. Taken after
    // the edit, it would match the edited file and the first case would no longer test the stamp.
    change.before_stamp = **platform::entry_stamp(change.path);
    c.after_preview(f, change);
    const auto id = f.register_plan({change}, {}, "codex-desktop", "history");
    f.engine.seams.at_step = [&](std::string_view step) -> Status {
      if (step == c.at_step) write_file(f.at("sessions/a.jsonl"), c.rewrite);
      return {};
    };
    const std::string error = error_of(f.apply(id));
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    EXPECT_EQ(read_file(f.at("sessions/a.jsonl")), c.file_after);
    EXPECT_EQ(f.backups().empty() ? "-" : stored_manifest(f.backups().front()).status, c.manifest_status);
  }
}

TEST(ApplyPlan, DatabaseUpdatesThatDoNotMatchThePlanChangeNothing) {
  struct Case {
    std::string name;
    std::function<void(DatabaseChange&)> alter;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"one row more planned", [](DatabaseChange& c) { c.rows += 1; }, "plan_stale: Database row count changed"},
      {"unknown table after a known one",
       [](DatabaseChange& c) {
         // The known table comes first, so the refusal also has to hold when there is valid work
         // ahead of the unknown table.
         c.tables = {"threads", "sessions"};
       },
       "unsupported_schema: Unknown provider table"},
  };
  for (const auto& c : cases) {
    for (const auto mode : {JournalMode::Delete, JournalMode::Wal}) {
      SCOPED_TRACE(c.name);
      ApplyFixture f;
      auto change = f.database("state_5.sqlite", mode);
      c.alter(change);
      const std::string rows_before = state_rows(change.path);
      const auto id = f.register_plan({}, {change}, "codex-desktop", "history");
      const std::string error = error_of(f.apply(id));
      EXPECT_TRUE(error.starts_with("operation_rolled_back: " + c.reason + "; backupId=")) << error;
      EXPECT_EQ(state_rows(change.path), rows_before);
      // The hash is the same as well as the rows. The update is given up before its commit, so the
      // database is not put back from its copy, which would have left other bytes behind.
      EXPECT_EQ(*hash_database(change.path), change.hash);
    }
  }
}

TEST(ApplyPlan, HoldsTheWriteLockAndThePlanLockAtEveryWriteStep) {
  ApplyFixture f;
  FullPlan plan(f);
  int steps = 0;
  f.engine.seams.at_step = [&](std::string_view step) -> Status {
    ++steps;
    // The values start empty, so a thread that did not get as far as asking would fail the
    // comparisons below instead of passing by chance.
    std::optional<bool> write_free, plan_free, result_free;
    // Asked from another thread, as a preview or a cancel would.
    std::thread([&] {
      // A try_lock that succeeds gives a guard that is dropped at the end of the statement, so the
      // probe does not keep the lock from the apply.
      write_free = f.engine.write_lock.try_lock()->has_value();
      plan_free = f.engine.plan_lock.try_lock()->has_value();
      result_free = f.engine.result_lock.try_lock()->has_value();
    }).join();
    EXPECT_EQ(write_free, false) << step;
    EXPECT_EQ(plan_free, false) << step;
    EXPECT_EQ(result_free, true) << step;
    return {};
  };
  ASSERT_TRUE(f.apply(plan.plan_id));
  // The checks sit inside the hook and would pass unnoticed if it were hardly called. A FullPlan
  // goes through 40 steps in the list of the first test, so 30 leaves some room for change.
  EXPECT_GT(steps, 30);
}

// A preview that ends while an apply writes registers once the apply has
// ended; a cancel waits for it too, and then finds the plan gone.
TEST(ApplyPlan, PreviewsAndCancelsThatArriveDuringAnApplyWaitForIt) {
  ApplyFixture f;
  const auto id = f.register_plan({f.whole("a.toml", "a", "b"), f.whole("b.toml", "b", "c")}, {});
  // This plan is built before the apply starts but not registered; a thread registers it while the
  // apply holds the plan lock.
  const auto other = f.make_plan({f.whole("c.toml", "c", "d")}, {});
  const std::string other_id = other.plan_id;

  std::mutex mutex;
  std::vector<std::string> events;
  auto record = [&](std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  };
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  // Starts as a failure, so that a cancel that did not run is noticed. The thread writes it
  // without the mutex, which is sound because it is read only after the join.
  Result<Json> cancelled = fail(std::string("not run"));
  f.engine.seams.at_step = [&](std::string_view step) -> Status {
    // The hook waits only until both threads have started and must not join them: they wait for
    // locks that the apply holds until it ends, so a join here would never return.
    if (step == "file 0: replacing") {
      // The thread gets its own copy of the plan, and the lambda is mutable so that this copy can
      // be moved into the table.
      threads.emplace_back([&, plan = other]() mutable {
        ++started;
        auto registered = register_plan(f.engine, std::move(plan));
        record(registered ? "registered" : registered.error());
      });
      threads.emplace_back([&] {
        ++started;
        cancelled = cancel_plan(f.engine, id);
        record("cancelled");
      });
      while (started.load() < 2) std::this_thread::yield();
    }
    if (step == "manifest: completed") record("apply's last write");
    return {};
  };
  ASSERT_TRUE(f.apply(id));
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "apply's last write");
  // Which of the two waiting threads gets the lock first is not fixed, so their events are
  // compared as a set. Only the apply's own event has a definite place, ahead of both.
  EXPECT_EQ(std::set<std::string>(events.begin() + 1, events.end()),
            (std::set<std::string>{"registered", "cancelled"}));
  ASSERT_TRUE(cancelled);
  EXPECT_EQ((*cancelled)["cancelled"], false);
  EXPECT_EQ((*cancel_plan(f.engine, other_id))["cancelled"], true);
}

// Leaves a lock broken by throwing while its guard is held: the guard is destroyed during stack
// unwinding, not by a normal return. The exception ends here, so the caller carries on with a lock
// that answers an error from then on.
template <class Mutex>
void break_lock(Mutex& mutex) {
  try {
    auto guard = mutex.lock();
    throw std::runtime_error("the holder failed");
  } catch (const std::runtime_error&) {
  }
}

TEST(ApplyPlan, BrokenLocksAnswerTheirInternalErrors) {
  struct Case {
    std::string name;
    std::function<void(ChangeEngine&)> breaks;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"write lock", [](ChangeEngine& e) { break_lock(e.write_lock); }, "internal_error: Write lock"},
      {"result lock", [](ChangeEngine& e) { break_lock(e.result_lock); }, "internal_error: Result lock"},
      {"plan lock", [](ChangeEngine& e) { break_lock(e.plan_lock); }, "internal_error: Plan lock"},
  };
  for (const auto& c : cases) {
    ApplyFixture f;
    const auto id = f.register_plan({f.whole("a.toml", "a", "b")}, {});
    c.breaks(f.engine);
    EXPECT_EQ(error_of(f.apply(id)), c.error) << c.name;
    // A second apply gets the same error, so a broken lock does not recover by being asked once.
    EXPECT_EQ(error_of(f.apply(id)), c.error) << c.name << ", for good";
    EXPECT_EQ(read_file(f.at("a.toml")), "a") << c.name;
  }
}

TEST(ApplyPlan, AResultLockBrokenDuringTheApplyLeavesTheChangesAppliedAndThePlanRemoved) {
  ApplyFixture f;
  const auto id = f.register_plan({f.whole("a.toml", "a", "b")}, {});
  f.engine.seams.at_step = [&](std::string_view step) -> Status {
    // The result lock is free during the writing and is needed again to store the result, so
    // breaking it at the last manifest step lets the apply start normally and fail only at its
    // end. The join makes sure the lock is broken before the apply goes on.
    if (step == "manifest: completed") std::thread([&] { break_lock(f.engine.result_lock); }).join();
    return {};
  };
  EXPECT_EQ(error_of(f.apply(id)), "internal_error: Result lock");
  EXPECT_EQ(read_file(f.at("a.toml")), "b");
  EXPECT_EQ(stored_manifest(f.backups().front()).status, "completed");
  // The plan has left the table even though its result could not be stored, so the same changes
  // cannot be applied a second time under this id.
  EXPECT_EQ((*cancel_plan(f.engine, id))["cancelled"], false);
}

TEST(QuickCheck, AnswersOkForASoundDatabase) {
  ApplyFixture f;
  testing::make_state_database(f.at("state.sqlite"), JournalMode::Wal);
  auto database = sqlite::Database::open(f.at("state.sqlite"), 2 /* SQLITE_OPEN_READWRITE */);
  ASSERT_TRUE(database);
  EXPECT_EQ(*quick_check(*database), "ok");
}

}  // namespace
}  // namespace tavro::engine
