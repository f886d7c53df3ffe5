/*
 * Checks how a backup is put back: every target is inspected first, and only when none is refused
 * are files and databases written and the manifest marked as restored. restore_backup_command is
 * the whole path including the home lock, prepare_restore adds the review of conflicts for a
 * caller that already holds that lock, and restore_backup is the bare step used when an apply is
 * rolled back. The tests build a backup by hand in the Restore fixture, disturb the targets or the
 * copies, and compare both the answer and the files on disk. ScriptedSteps stands in for the
 * agent-specific merging and locking.
 */
#include "engine/restore_engine.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/ids.h"
#include "engine/backup_access.h"
#include "engine/home_lock.h"
#include "support/hand_made_backup.h"
#include "support/held_child.h"

namespace tavro::engine {
namespace {

using testing::HandMadeBackup;
using testing::query_rows;
using testing::read_file;
using testing::run_sql;
using testing::TempDir;
using testing::write_file;

const BackupRootSettings kRoots{testing::kTestIdentifier, testing::kTestPreviousIdentifier};
const std::string kDiffers = "restore_conflict: Configuration differs from the applied backup";

// Agent steps driven by the test: what a merge answers, and what happens while
// the restore asks (another program changing files, for instance).
class ScriptedSteps final : public AgentSteps {
 public:
  // Left empty, it makes every changed file one that cannot be merged.
  std::function<Result<MergeOutcome>(const ChangedTarget&)> merge;
  // When set, lock_targets fails with this text and records nothing.
  std::optional<std::string> lock_error;
  // The overridden methods are const, so what they record has to be mutable.
  mutable std::vector<std::string> asked;  // file names of the merged targets
  mutable int locks_held = 0;
  mutable std::vector<std::filesystem::path> locked;

  Result<std::unique_ptr<HeldAgentLocks>> lock_targets(const std::optional<std::string>&,
                                                       std::span<const std::filesystem::path> targets) const override {
    if (lock_error) return fail(*lock_error);
    locked.assign(targets.begin(), targets.end());
    // Counts itself in on construction and out on destruction, so locks_held shows whether the
    // restore still has the locks at a given moment. It refers to the counter inside the steps,
    // which must therefore outlive it.
    struct Held final : HeldAgentLocks {
      explicit Held(int& count) : count(count) { ++count; }
      ~Held() override { --count; }
      int& count;
    };
    return std::unique_ptr<HeldAgentLocks>(std::make_unique<Held>(locks_held));
  }

  Result<MergeOutcome> merge_changed_file(const ChangedTarget& target) const override {
    // Noted before any answer, so a target whose merge fails is listed too.
    asked.push_back(target.entry.path.filename().string());
    if (merge) return merge(target);
    return MergeOutcome::cannot_merge();
  }
};

// The members depend on the order of their declaration: the backup lives in tmp, the engine uses
// the clock, and the context refers to the engine and the steps.
struct Restore {
  TempDir tmp;
  HandMadeBackup backup{tmp};
  ManualClock clock;
  ChangeEngine engine{clock};
  ScriptedSteps steps;
  EngineContext context{engine, kRoots, {}, steps};

  Result<Json> command() { return restore_backup_command(context, backup.id(), backup.data_dir()); }
  // Opens the backup as the command does but takes no home lock. A failure to open is passed on in
  // the same form as a failure to restore.
  Result<RestoreAnswer> prepare(const RestoreReview& review) {
    auto opened = open_backup(backup.id(), backup.data_dir(), kRoots);
    if (!opened) return opened.failure();
    return prepare_restore(context, opened->directory, opened->manifest, review);
  }
  // Read from disk, unlike backup.manifest(), which keeps what the test put together and does not
  // see the restore's own update.
  Manifest stored() { return *read_manifest(backup.id(), backup.dir()); }
  std::filesystem::path at(const std::string& relative) const { return backup.home() / relative; }
  std::string text(const std::string& relative) const { return read_file(at(relative)); }
};

std::string error_of(const Result<Json>& result) { return result ? "ok" : result.error(); }
std::string error_of(const Result<RestoreAnswer>& result) { return result ? "ok" : result.error(); }

Json restore_result(const Restore& r) {
  return Json{
      {"backupId", r.backup.id()}, {"restartRequired", true}, {"restored", true}, {"stats", r.backup.manifest().stats}};
}

TEST(Restore, PutsFilesBackDeletesCreatedFilesAndMarksTheBackupRestored) {
  Restore r;
  r.backup.add_file("config.toml", "model = \"old\"\n", "model = \"tavro\"\n");
  // No text from before means that the apply created this file, so restoring deletes it.
  r.backup.add_file("sub/created.json", std::nullopt, "{}");
  r.backup.write();

  auto answer = r.command();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, restore_result(r));
  EXPECT_EQ(r.text("config.toml"), "model = \"old\"\n");
  EXPECT_FALSE(std::filesystem::exists(r.at("sub/created.json")));
  const Manifest stored = r.stored();
  EXPECT_TRUE(stored.restored);
  EXPECT_EQ(stored.status, "restored");
  // The restore changes the status and the restored mark but leaves the entries alone.
  EXPECT_EQ(stored.files, r.backup.manifest().files);

  // Restored once: later requests answer at once and touch nothing.
  write_file(r.at("config.toml"), "edited since");
  auto again = r.command();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, restore_result(r));
  EXPECT_EQ(r.text("config.toml"), "edited since");
}

TEST(Restore, AReplacedFileKeepsItsPermissionsAndNoTemporaryFileStays) {
  Restore r;
  r.backup.add_file("settings.json", "{\"a\": 1}", "{\"a\": 2}");
  r.backup.write();
  ::chmod(r.at("settings.json").c_str(), 0640);
  ASSERT_TRUE(r.command());
  EXPECT_EQ(r.text("settings.json"), "{\"a\": 1}");
  // The replacement takes the mode of the file it replaces, here the 0640 set above.
  EXPECT_EQ(std::filesystem::status(r.at("settings.json")).permissions(), std::filesystem::perms(0640));
  // The new text goes through a temporary file beside the target, and none may be left over.
  for (const auto& entry : std::filesystem::directory_iterator(r.backup.home())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tavro-")) << entry.path();
  }
}

// One of the three rows has a NULL provider, so a restore that turned NULL into text would be
// noticed.
void make_threads_database(const std::filesystem::path& path, bool wal) {
  std::filesystem::create_directories(path.parent_path());
  run_sql(path, std::string(wal ? "PRAGMA journal_mode=WAL;" : "") +
                    "CREATE TABLE threads(id TEXT PRIMARY KEY, model_provider TEXT);"
                    "INSERT INTO threads VALUES ('a', 'tavro'), ('b', 'azure'), ('c', NULL);");
}

TEST(Restore, DatabasesGoBackRowForRowWithoutTheirLogs) {
  for (const bool wal : {false, true}) {
    Restore r;
    make_threads_database(r.at("state_5.sqlite"), wal);
    // Taken before add_database runs its update, so these are the rows that must come back.
    const std::string rows = query_rows(r.at("state_5.sqlite"), "SELECT * FROM threads ORDER BY id");
    r.backup.add_file("config.toml", "old", "new");
    r.backup.add_database("state_5.sqlite", "UPDATE threads SET model_provider = 'openai' WHERE id IN ('a', 'b')");
    r.backup.write();
    // The agent left its log and shared-memory files beside the database.
    write_file(r.at("state_5.sqlite-shm"), std::string(32768, '\0'));
    if (wal) {
      // An empty log: the database hash covers it, so the after hash must too.
      write_file(r.at("state_5.sqlite-wal"), "");
      // Entry 1 is the database, because config.toml was added first. With the earlier hash the
      // restore would take the database for changed and refuse it.
      r.backup.manifest().files[1].after_hash = *hash_database(r.at("state_5.sqlite"));
      r.backup.write();
    }

    auto answer = r.command();
    ASSERT_TRUE(answer) << answer.error() << (wal ? " (WAL)" : " (journal)");
    EXPECT_EQ(query_rows(r.at("state_5.sqlite"), "SELECT * FROM threads ORDER BY id"), rows);
    // The file must equal the snapshot byte for byte, not only row for row.
    EXPECT_EQ(read_file(r.at("state_5.sqlite")), read_file(r.backup.dir() / "database-0.sqlite"));
    // A log left beside the replaced database would belong to the old content, and SQLite could
    // apply it to the new one.
    EXPECT_FALSE(std::filesystem::exists(r.at("state_5.sqlite-wal")));
    EXPECT_FALSE(std::filesystem::exists(r.at("state_5.sqlite-shm")));
    EXPECT_EQ(r.text("config.toml"), "old");
  }
}

TEST(Restore, PassesOverEntriesThatNeedNothing) {
  Restore r;
  r.backup.add_file("prepared.toml", "p-old", "p-new", "prepared");
  // Pending with the old text still in place: the write never happened, so there is nothing to
  // undo.
  r.backup.add_file("pending.toml", "q-old", "q-old", "pending");
  r.backup.add_file("already-back.toml", "b-old", "b-new");
  r.backup.add_file("deleted-since.json", std::nullopt, "{}");
  // This file is rewritten below with other spacing and key order. It is the same JSON value as
  // the applied one, so it counts as unchanged and its old text is put back without asking for a
  // merge.
  r.backup.add_file("reformatted.json", "{\"x\":1}", "{\n  \"a\": 1,\n  \"b\": [\n    2\n  ]\n}");
  r.backup.add_file("no-state.toml", "n-old", "n-new", "");
  r.backup.write();
  write_file(r.at("prepared.toml"), "user text");  // never written by the apply: not looked at
  write_file(r.at("already-back.toml"), "b-old");
  std::filesystem::remove(r.at("deleted-since.json"));
  write_file(r.at("reformatted.json"), "{\"b\":[2],   \"a\":1}");
  // A copy that is not needed is not looked for.
  std::filesystem::remove(r.backup.dir() / r.backup.manifest().files[2].backup_name);

  auto answer = r.command();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(r.text("prepared.toml"), "user text");
  EXPECT_EQ(r.text("pending.toml"), "q-old");
  EXPECT_EQ(r.text("already-back.toml"), "b-old");
  EXPECT_FALSE(std::filesystem::exists(r.at("deleted-since.json")));
  EXPECT_EQ(r.text("reformatted.json"), "{\"x\":1}");
  EXPECT_EQ(r.text("no-state.toml"), "n-old");  // an empty state counts in a completed backup
  // None of these targets counted as changed by someone else.
  EXPECT_TRUE(r.steps.asked.empty());
}

TEST(Restore, AnInterruptedApplyPutsBackOnlyWhatItTouched) {
  Restore r;
  r.backup.manifest().status = "applying";
  r.backup.add_file("done.toml", "d-old", "d-new", "applied");
  // Pending, but the new text is already in the file: the apply stopped after the write and before
  // it noted so. This one has to be put back.
  r.backup.add_file("half.toml", "h-old", "h-new", "pending");
  r.backup.add_file("no-state.toml", "n-old", "n-new", "");
  r.backup.write();
  ASSERT_TRUE(r.command());
  EXPECT_EQ(r.text("done.toml"), "d-old");
  EXPECT_EQ(r.text("half.toml"), "h-old");
  EXPECT_EQ(r.text("no-state.toml"), "n-new");  // an empty state counts only when completed
}

TEST(Restore, RefusesChangedTargetsItCannotMergeAndWritesNothing) {
  // Each case arranges one obstacle on top of a target that could be restored. The error must come
  // before the first write, so that nothing is left half restored.
  struct Case {
    std::string name;
    std::function<void(Restore&)> arrange;
    std::string error;
  } cases[] = {
      {"history file changed",
       [](Restore& r) {
         r.backup.manifest().kind = "history";
         r.backup.add_file("sessions/a.jsonl", "old\n", "new\n");
         write_file(r.at("sessions/a.jsonl"), "user\n");
       },
       kDiffers},
      {"connection file changed, no step merges",
       [](Restore& r) {
         r.backup.add_file("config.toml", "old", "new");
         write_file(r.at("config.toml"), "user");
       },
       kDiffers},
      {"changed while the apply ran",
       [](Restore& r) {
         r.backup.manifest().status = "restore_required";
         // Status "restore_required" can be restored, but a file changed by the user is refused
         // here just as in a completed backup.
         r.backup.add_file("config.toml", "old", "new");
         write_file(r.at("config.toml"), "user");
       },
       kDiffers},
      {"database changed",
       [](Restore& r) {
         make_threads_database(r.at("state_1.sqlite"), false);
         r.backup.add_database("state_1.sqlite", "UPDATE threads SET model_provider = 'openai'");
         // The row is added after the hash of the applied state was recorded, so the database no
         // longer matches it.
         run_sql(r.at("state_1.sqlite"), "INSERT INTO threads VALUES ('z', 'user')");
       },
       kDiffers},
      {"changed file deleted",
       [](Restore& r) {
         r.backup.add_file("config.toml", "old", "new");
         // The apply left a file here, so its absence is also a change by someone else.
         std::filesystem::remove(r.at("config.toml"));
       },
       kDiffers},
      {"interrupted database update",
       [](Restore& r) {
         r.backup.manifest().status = "applying";
         make_threads_database(r.at("state_2.sqlite"), false);
         r.backup.add_database("state_2.sqlite", "UPDATE threads SET model_provider = 'openai'", "pending");
         // Without a hash from after the update there is no way to tell whether the update ran,
         // and the restore refuses to guess.
         r.backup.manifest().files.back().after_hash.reset();
       },
       "recovery_review_required: Interrupted database state is unknown; snapshot is preserved for manual review"},
      {"corrupt copy",
       [](Restore& r) {
         r.backup.add_file("config.toml", "old", "new");
         // Names count from 0 and first.toml is entry 0, so file-1.backup is the copy of
         // config.toml.
         write_file(r.backup.dir() / "file-1.backup", "not what was backed up");
       },
       "backup_corrupt: Backup hash mismatch"},
      {"missing copy",
       [](Restore& r) {
         r.backup.add_file("config.toml", "old", "new");
         std::filesystem::remove(r.backup.dir() / "file-1.backup");
       },
       "backup_corrupt: Backup hash mismatch"},
      {"copy without a recorded hash",
       [](Restore& r) {
         r.backup.add_file("config.toml", "old", "new");
         // A copy that cannot be checked is treated like one that fails the check.
         r.backup.manifest().files.back().before_hash.reset();
       },
       "backup_corrupt: Backup hash mismatch"},
  };
  for (const auto& c : cases) {
    Restore r;
    // Every case has an earlier, unchanged target that would be put back.
    r.backup.add_file("first.toml", "first-old", "first-new");
    c.arrange(r);
    r.backup.write();
    // Read back after the arrangement is written, so the comparison below sees only what the
    // restore itself did.
    const Manifest before = r.stored();
    EXPECT_EQ(error_of(r.command()), c.error) << c.name;
    EXPECT_EQ(r.text("first.toml"), "first-new") << c.name;
    EXPECT_EQ(r.stored(), before) << c.name;
  }
}

TEST(Restore, AgentStepsMergeChangedFilesOfCompletedConnectionBackups) {
  Restore r;
  // The merge answers given below cover the three outcomes: a new text for this file, the backup
  // copy for profile.yml, and no merge for other.toml.
  r.backup.add_file("claude_desktop_config.json", "{\"mine\": 1}",
                    "{\n  \"deploymentMode\": \"3p\",\n  \"mine\": 1\n}");
  r.backup.add_file("profile.yml", "kept: before\n", "kept: after\n");
  r.backup.add_file("other.toml", "o-old", "o-new");
  r.backup.write();
  write_file(r.at("claude_desktop_config.json"), "{\"deploymentMode\": \"3p\", \"mine\": 1, \"added\": true}");
  write_file(r.at("profile.yml"), "kept: after\n# a comment\n");
  write_file(r.at("other.toml"), "user");
  r.steps.merge = [&](const ChangedTarget& target) -> Result<MergeOutcome> {
    EXPECT_EQ(target.backup_dir, r.backup.dir());
    // The hash handed to a step belongs to the very content handed with it.
    EXPECT_EQ(target.current_hash, OptionalHash(sha256_hex(target.current_content)));
    // Merging happens while the agent's locks are held.
    EXPECT_EQ(r.steps.locks_held, 1);
    const std::string name = target.entry.path.filename().string();
    if (name == "claude_desktop_config.json") return MergeOutcome::replace("{\n  \"added\": true,\n  \"mine\": 1\n}");
    if (name == "profile.yml") return MergeOutcome::restore_backup_copy();
    return MergeOutcome::cannot_merge();
  };
  // One file that cannot be merged refuses the whole restore, even though the other two could go
  // ahead.
  EXPECT_EQ(error_of(r.command()), kDiffers);
  EXPECT_EQ(r.text("profile.yml"), "kept: after\n# a comment\n");  // nothing written yet

  // Back to the applied text, so this file no longer needs a merge and the restore can run.
  write_file(r.at("other.toml"), "o-new");
  r.steps.asked.clear();
  auto answer = r.command();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(r.steps.asked, (std::vector<std::string>{"claude_desktop_config.json", "profile.yml"}));
  // The text answered by the step is written as it is.
  EXPECT_EQ(r.text("claude_desktop_config.json"), "{\n  \"added\": true,\n  \"mine\": 1\n}");
  EXPECT_EQ(r.text("profile.yml"), "kept: before\n");
  EXPECT_EQ(r.text("other.toml"), "o-old");
  EXPECT_EQ(r.steps.locks_held, 0);
  // All three targets are locked, including the one that needed no merge.
  EXPECT_EQ(r.steps.locked.size(), 3u);
}

TEST(Restore, AnErrorOfAStepOrOfItsLocksEndsTheRestore) {
  Restore r;
  r.backup.add_file("a.toml", "old", "new");
  r.backup.write();
  write_file(r.at("a.toml"), "user");
  r.steps.merge = [](const ChangedTarget&) -> Result<MergeOutcome> {
    return fail(std::string("invalid_config: DeepSeek Harness configuration must be UTF-8"));
  };
  EXPECT_EQ(error_of(r.command()), "invalid_config: DeepSeek Harness configuration must be UTF-8");
  r.steps.lock_error = "operation_busy: DeepSeek Harness is saving this configuration";
  // Cleared because the first attempt had already asked; an empty list now shows that the locks
  // are taken before any merging.
  r.steps.asked.clear();
  EXPECT_EQ(error_of(r.command()), "operation_busy: DeepSeek Harness is saving this configuration");
  EXPECT_TRUE(r.steps.asked.empty());
  EXPECT_EQ(r.text("a.toml"), "user");
}

// Two conflicted files of a completed connection backup, one of them gone.
struct Conflicted : Restore {
  Conflicted() {
    backup.add_file("config.toml", "c-old", "c-new");
    // Stays as the apply left it, so it is not part of the conflict. Its text tells whether the
    // restore has written anything.
    backup.add_file("kept.toml", "k-old", "k-new");
    backup.add_file("sub/auth.json", "{\"key\": \"old\"}", "{\n  \"key\": \"new\"\n}");
    backup.add_file("gone.toml", "g-old", "g-new");
    backup.write();
    write_file(at("config.toml"), "c-user");
    write_file(at("sub/auth.json"), "{\"key\": \"user\"}");
    std::filesystem::remove(at("gone.toml"));
  }
  // Builds by hand the exact document whose SHA-256 is the conflict token. Spaces, key order and
  // the order of files all count, since one different byte gives another token. Entry 1 is left
  // out because it did not change, and the missing file has null without quotes as its current
  // hash.
  std::string document() const {
    const auto& files = backup.manifest().files;
    auto item = [](const BackupEntry& e, const std::string& current, const std::string& path) {
      return "    {\n      \"afterHash\": \"" + *e.after_hash + "\",\n      \"beforeHash\": \"" + *e.before_hash +
             "\",\n      \"currentHash\": " + current + ",\n      \"path\": \"" + path + "\"\n    }";
    };
    return "{\n  \"backupId\": \"" + backup.id() + "\",\n  \"files\": [\n" +
           item(files[0], "\"" + sha256_hex("c-user") + "\"", "config.toml") + ",\n" +
           item(files[2], "\"" + sha256_hex("{\"key\": \"user\"}") + "\"", "sub/auth.json") + ",\n" +
           item(files[3], "null", "gone.toml") + "\n  ]\n}";
  }
};

TEST(RestoreReview, AnswersTheConflictWithItsTokenAndWritesNothing) {
  Conflicted r;
  // The token covers the recorded hashes and the current ones, so it stands for one precise state
  // of the files.
  const std::string token = sha256_hex(r.document());
  auto answer = r.prepare(RestoreReview{true, std::nullopt});
  ASSERT_TRUE(answer) << answer.error();
  const Json expected{{"conflict",
                       {{"backupId", r.backup.id()},
                        {"files", {"config.toml", "sub/auth.json", "gone.toml"}},
                        {"snapshotPath", (r.backup.dir() / ("before-disconnect-" + token)).string()},
                        {"token", token}}},
                      {"restored", false}};
  EXPECT_EQ(to_json(*answer), expected);
  EXPECT_EQ(r.text("kept.toml"), "k-new");
  // The answer names the folder where the user's versions would be kept, but it is not made before
  // the confirmation.
  EXPECT_FALSE(std::filesystem::exists(r.backup.dir() / ("before-disconnect-" + token)));
  EXPECT_EQ(r.stored().status, "completed");

  // A token of another state is not a confirmation.
  auto stale = r.prepare(RestoreReview{true, std::string(64, '0')});
  ASSERT_TRUE(stale);
  EXPECT_EQ(to_json(*stale), expected);

  // Without review the same backup is refused; a plain restore never reviews.
  EXPECT_EQ(error_of(r.prepare(RestoreReview{false, token})), kDiffers);
  EXPECT_EQ(error_of(r.command()), kDiffers);
}

TEST(RestoreReview, TheConfirmedTokenKeepsTheUsersVersionsThenPutsTheCopiesBack) {
  Conflicted r;
  const std::string document = r.document();
  const std::string token = sha256_hex(document);
  auto answer = r.prepare(RestoreReview{true, token});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(to_json(*answer), restore_result(r));

  const auto snapshot = r.backup.dir() / ("before-disconnect-" + token);
  // The snapshot keeps the document itself, so hashing its manifest.json gives the token in the
  // folder's name.
  EXPECT_EQ(read_file(snapshot / "manifest.json"), document);
  EXPECT_EQ(read_file(snapshot / "files" / "config.toml"), "c-user");
  EXPECT_EQ(read_file(snapshot / "files" / "sub" / "auth.json"), "{\"key\": \"user\"}");
  // There was no user's version of this file to keep.
  EXPECT_FALSE(std::filesystem::exists(snapshot / "files" / "gone.toml"));
  for (const auto& p : {snapshot, snapshot / "files", snapshot / "files" / "sub"}) {
    // The user's files may hold keys, so the folders are open to the owner alone, and the files
    // below likewise.
    EXPECT_EQ(std::filesystem::status(p).permissions(), std::filesystem::perms(0700)) << p;
  }
  for (const auto& p :
       {snapshot / "manifest.json", snapshot / "files" / "config.toml", snapshot / "files" / "sub" / "auth.json"}) {
    EXPECT_EQ(std::filesystem::status(p).permissions(), std::filesystem::perms(0600)) << p;
  }
  EXPECT_EQ(r.text("config.toml"), "c-old");
  EXPECT_EQ(r.text("kept.toml"), "k-old");
  EXPECT_EQ(r.text("sub/auth.json"), "{\"key\": \"old\"}");
  // The deleted file comes back too, since the confirmation covered its absence.
  EXPECT_EQ(r.text("gone.toml"), "g-old");
  EXPECT_TRUE(r.stored().restored);
}

TEST(RestoreReview, AFileEditedAgainBeforeConfirmingChangesTheToken) {
  Conflicted r;
  const std::string old_token = sha256_hex(r.document());
  // A new current hash changes the document and with it the token, so the old confirmation no
  // longer fits. The answer is a new conflict and not a restore.
  write_file(r.at("config.toml"), "c-user, edited again");
  auto answer = r.prepare(RestoreReview{true, old_token});
  ASSERT_TRUE(answer) << answer.error();
  const Json json = to_json(*answer);
  EXPECT_EQ(json["restored"], false);
  EXPECT_NE(json["conflict"]["token"], old_token);
  EXPECT_FALSE(std::filesystem::exists(r.backup.dir() / ("before-disconnect-" + old_token)));
  EXPECT_EQ(r.text("kept.toml"), "k-new");
}

TEST(RestoreReview, AFileChangedAfterConfirmationStopsBeforeAnyCopyGoesBack) {
  Conflicted r;
  const std::string token = sha256_hex(r.document());
  // Another program writes config.toml while the confirming request inspects the
  // later entries: its snapshot copy would no longer be what the user confirmed.
  r.steps.merge = [&](const ChangedTarget& target) -> Result<MergeOutcome> {
    // Entries are inspected in manifest order, so config.toml has already been read when the step
    // is asked about auth.json.
    if (target.entry.path.filename() == "auth.json") write_file(r.at("config.toml"), "written meanwhile");
    return MergeOutcome::cannot_merge();
  };
  EXPECT_EQ(error_of(r.prepare(RestoreReview{true, token})),
            "connection_changed: Configuration changed since confirmation");
  // This file had no conflict of its own, yet it is not restored either: the check comes before
  // all the writing.
  EXPECT_EQ(r.text("kept.toml"), "k-new");
  EXPECT_EQ(r.text("sub/auth.json"), "{\"key\": \"user\"}");
  EXPECT_FALSE(std::filesystem::exists(r.at("gone.toml")));
  EXPECT_EQ(r.stored().status, "completed");
}

TEST(RestoreReview, ReusesAnExistingSnapshotDirectoryAndOverwritesItsFiles) {
  Conflicted r;
  const std::string token = sha256_hex(r.document());
  const auto snapshot = r.backup.dir() / ("before-disconnect-" + token);
  // The folder's name comes from the token, so a repeated attempt on the same state meets the
  // folder of the earlier one.
  write_file(snapshot / "files" / "config.toml", "from an earlier attempt");
  ASSERT_TRUE(r.prepare(RestoreReview{true, token}));
  EXPECT_EQ(read_file(snapshot / "files" / "config.toml"), "c-user");
}

TEST(RestoreReview, WithoutConflictsRestoresAtOnceAndKeepsNoSnapshot) {
  Restore r;
  r.backup.add_file("config.toml", "old", "new");
  r.backup.write();
  auto answer = r.prepare(RestoreReview{true, std::nullopt});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(to_json(*answer), restore_result(r));
  // Nothing of the user's was overwritten, so there is nothing to keep aside.
  for (const auto& entry : std::filesystem::directory_iterator(r.backup.dir())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("before-disconnect-")) << entry.path();
  }
}

TEST(RestoreReview, AHistoryBackupIsNeverReviewed) {
  Restore r;
  r.backup.manifest().kind = "history";
  r.backup.add_file("sessions/a.jsonl", "old\n", "new\n");
  r.backup.write();
  write_file(r.at("sessions/a.jsonl"), "user\n");
  // Only connection backups can answer with a conflict. Here the changed file is refused even
  // though a review was asked for.
  EXPECT_EQ(error_of(r.prepare(RestoreReview{true, std::nullopt})), kDiffers);
}

// The first attempt puts the database and one file back, then meets a target that
// changed between its inspection and its write (another program restored it by
// hand). The second attempt must see that everything is back, not a conflict.
TEST(Restore, ASecondAttemptAfterAFailureInTheWritingCompletes) {
  Restore r;
  make_threads_database(r.at("state_5.sqlite"), true);
  const std::string rows = query_rows(r.at("state_5.sqlite"), "SELECT * FROM threads ORDER BY id");
  r.backup.add_file("first.toml", "f-old", "f-new");
  r.backup.add_file("second.toml", "s-old", "s-new");
  r.backup.add_database("state_5.sqlite", "UPDATE threads SET model_provider = 'openai' WHERE id = 'a'");
  r.backup.write();
  // Makes this file need a merge, which gives the test a moment to act between the inspection of
  // first.toml and its writing.
  write_file(r.at("second.toml"), "user");
  r.steps.merge = [&](const ChangedTarget&) -> Result<MergeOutcome> {
    // By now first.toml has been inspected as holding "f-new", so the write further on finds a
    // file it did not expect.
    write_file(r.at("first.toml"), "f-old");
    return MergeOutcome::restore_backup_copy();
  };

  EXPECT_EQ(error_of(r.command()), "restore_conflict: Source changed immediately before recovery");
  // The database and second.toml come after first.toml in the manifest but are already back when
  // that one fails.
  EXPECT_EQ(query_rows(r.at("state_5.sqlite"), "SELECT * FROM threads ORDER BY id"), rows);
  EXPECT_EQ(r.text("second.toml"), "s-old");
  // The status has to stay as it was, because a second attempt is accepted only for a backup that
  // still counts as committed.
  EXPECT_EQ(r.stored().status, "completed");
  EXPECT_FALSE(r.stored().restored);

  r.steps.asked.clear();
  auto second = r.command();
  ASSERT_TRUE(second) << second.error();
  // Every target already matches its state from before, so nothing is left to merge.
  EXPECT_TRUE(r.steps.asked.empty());
  EXPECT_TRUE(r.stored().restored);
  EXPECT_EQ(r.text("first.toml"), "f-old");
}

TEST(Restore, OnlyBackupsWithCommittedChangesAreRestorable) {
  // The status is compared exactly, so "Completed" with a capital is refused. "restored" is
  // refused too, because only the status is set here and not the restored field that makes a
  // repeated request succeed.
  for (const char* status : {"preparing", "prepared", "rolled_back", "restored", "Completed", ""}) {
    Restore r;
    r.backup.add_file("config.toml", "old", "new");
    r.backup.manifest().status = status;
    r.backup.write();
    EXPECT_EQ(error_of(r.command()), "backup_not_restorable: Backup has no committed changes") << status;
    EXPECT_EQ(r.text("config.toml"), "new");
  }
}

TEST(Restore, RefusesUnsafeBackupsAndTargets) {
  struct Case {
    std::string name;
    std::function<void(Restore&)> arrange;
    std::string error;
  } cases[] = {
      {"backup name leaves the backup", [](Restore& r) { r.backup.manifest().files[0].backup_name = "../x"; },
       "unsafe_backup: Invalid backup source"},
      {"target outside the home",
       [](Restore& r) { r.backup.manifest().files[0].path = r.backup.home().parent_path() / "x"; },
       "unsafe_backup: Backup target escapes its home"},
      {"target through a link",
       [](Restore& r) {
         std::filesystem::create_directories(r.tmp / "elsewhere");
         // The target's path lies inside the home as text, but the link would take the write
         // outside it.
         std::filesystem::create_directory_symlink(r.tmp / "elsewhere", r.at("linked"));
         r.backup.manifest().files[0].path = r.at("linked") / "config.toml";
       },
       "unsafe_path: A restore target became a symbolic link"},
      {"home became a link",
       [](Restore& r) {
         // The recorded home is now a link to the moved folder, so the same files could still be
         // reached through it; the restore refuses all the same.
         std::filesystem::rename(r.backup.home(), r.tmp / "moved-home");
         std::filesystem::create_directory_symlink(r.tmp / "moved-home", r.backup.home());
       },
       "unsafe_path: Symbolic-link directories are not supported"},
  };
  for (const auto& c : cases) {
    Restore r;
    r.backup.add_file("config.toml", "old", "new");
    c.arrange(r);
    r.backup.write();
    EXPECT_EQ(error_of(r.command()), c.error) << c.name;
  }
}

TEST(Restore, AHomeThatChangedBetweenTheTwoReadsIsRefused) {
  Restore r;
  r.backup.add_file("config.toml", "old", "new");
  r.backup.write();
  // The command reads the backup once to learn which home to lock and again under the lock. The
  // second half is called here on its own, so that the first reading can be altered in between.
  OpenedBackup first = *open_backup(r.backup.id(), r.backup.data_dir(), kRoots);
  first.manifest.home = r.tmp / "another-home";
  EXPECT_EQ(error_of(restore_after_first_read(r.context, first, r.backup.id(), r.backup.data_dir())),
            "connection_changed: Backup home changed");
  EXPECT_EQ(r.text("config.toml"), "new");
}

TEST(Restore, TheCommandHoldsTheHomeLockAndPrepareTakesNoSecondOne) {
  Restore r;
  r.backup.add_file("config.toml", "old", "new");
  r.backup.write();
  {
    auto held = lock_home(r.backup.home(), r.backup.data_dir(), kRoots);
    ASSERT_TRUE(held);
    EXPECT_EQ(error_of(r.command()), "operation_busy: Another Tavro process is changing this data directory");
    // The caller's lock covers prepare_restore (as disconnect and the roll-back hold theirs).
    auto answer = r.prepare(RestoreReview{});
    ASSERT_TRUE(answer) << answer.error();
  }
  EXPECT_EQ(r.text("config.toml"), "old");
}

TEST(Restore, ATargetHeldOpenByAnotherProcessIsNotReplaced) {
  Restore r;
  r.backup.add_file("config.toml", "old", "new");
  r.backup.write();
  // The child has the file open for reading only and takes no lock; that is already enough to
  // refuse the restore.
  const auto agent =
      testing::HeldChild::shell("exec 3<\"$1\" && echo open && exec sleep 600", {r.at("config.toml").string()});
  EXPECT_EQ(error_of(r.command()), "agent_running: Target data files are open; close the owning app and retry");
  EXPECT_EQ(r.text("config.toml"), "new");
}

TEST(Restore, TheRollBackPathRestoresWithoutTheManifestUpdate) {
  Restore r;
  r.backup.manifest().status = "applying";
  r.backup.add_file("config.toml", "old", "new");
  r.backup.write();
  // Called without the context, so the caller keeps charge of locking and of the manifest.
  auto restored = restore_backup(r.steps, r.backup.dir(), r.backup.manifest(), RestoreReview{true, std::nullopt});
  ASSERT_TRUE(restored) << restored.error();
  // An empty value means that no conflict was found and the files are back.
  EXPECT_FALSE(restored->has_value());
  EXPECT_EQ(r.text("config.toml"), "old");
  // Still "applying" on disk: marking the backup is left to whoever is rolling back.
  EXPECT_EQ(r.stored().status, "applying");
  EXPECT_EQ(r.steps.locks_held, 0);
  // The steps are there for merging only; on this path no agent lock is asked for.
  EXPECT_TRUE(r.steps.locked.empty());
}

}  // namespace
}  // namespace tavro::engine
