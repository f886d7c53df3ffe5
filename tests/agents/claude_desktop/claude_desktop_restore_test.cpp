/*
 * Exercises undoing a Claude Desktop connection when the user has changed the merged files since.
 * The fixture builds a connected home from a real preview plan and keeps the backup's manifest in
 * memory. Tests write the earlier files, connect, edit, and then either ask the merge step about
 * one entry or run a whole restore through the engine. The step answers with replacement text,
 * with "cannot merge", or with an error when the backup copy does not prove itself. Most index and
 * settings tests change one condition at a time from a state known to merge.
 */
#include "agents/claude_desktop/claude_desktop_restore.h"

#include <gtest/gtest.h>

#include "agents/claude_desktop/claude_desktop_config_library.h"
#include "agents/connection_preview.h"
#include "agents/program_agent_steps.h"
#include "core/clock.h"
#include "core/ids.h"
#include "core/path_components.h"
#include "engine/backup_access.h"
#include "engine/restore_engine.h"
#include "support/hand_made_backup.h"
#include "support/local_request_of.h"
#include "support/temp_dir.h"

namespace tavro::agents::claude_desktop {
namespace {

using engine::MergeOutcome;
using testing::HandMadeBackup;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The preview writes this origin into the profile and the restore step gets the same one. They are
// compared exactly: a trailing slash already makes another gateway, as the test on selected
// gateway profiles shows.
constexpr const char* kOrigin = "https://gateway.test";
const engine::BackupRootSettings kRoots{testing::kTestIdentifier, testing::kTestPreviousIdentifier};
const std::string kDiffers = "restore_conflict: Configuration differs from the applied backup";
// Both names are relative to the home with forward slashes, because connect() compares them with
// path_below() results to tell the planned files apart.
const std::string kSettings = "claude_desktop_config.json";
const std::string kIndex = "configLibrary/_meta.json";

// Merged files are compared byte for byte with this form: two-space indentation, keys in sorted
// order and no newline at the end.
std::string pretty(const Json& value) { return *to_pretty_json(value); }

// A Claude Desktop home connected as the apply leaves it: the configurator's
// bytes over the files that were there, their copies in a completed backup.
class ClaudeDesktopRestore : public ::testing::Test {
 protected:
  // Previews the connection over the home as it stands, then copies each planned file into the
  // backup with its bytes before and after. Files meant to exist before the connection must
  // therefore be written first. A failed ASSERT here ends this method, not the calling test.
  void connect() {
    // The preview runs on a clock and an engine of its own, so the restore under test has no plan
    // to lean on, just the home and the backup.
    ManualClock clock;
    engine::ChangeEngine preview_engine{clock};
    const Json payload{
        {"agentId", "claude-desktop"}, {"home", home().string()}, {"model", "claude-sonnet-4"}, {"apiKey", "sk-test"}};
    auto answer =
        preview_generic_connection({preview_engine, {}, program_configurators(), kOrigin, system_agent_environment()},
                                   testing::request_of(payload));
    ASSERT_TRUE(answer.ok()) << answer.error();
    // The guard lives to the end of the method because `plan` points into the table it protects.
    auto table = preview_engine.plan_lock.lock();
    const engine::ConnectionPlan* plan = (*table)->find(answer->at("planId").get<std::string>());
    ASSERT_NE(plan, nullptr);
    for (const auto& change : plan->files) {
      const std::string relative = path_below(change.path, home())->string();
      // Left empty when the file is not there yet. The manifest entry then says the file did not
      // exist, and undoing it means removing it.
      std::optional<std::string> before;
      if (std::filesystem::exists(change.path)) before = read_file(change.path);
      const std::size_t index =
          backup_.add_file(relative, before, std::get<engine::WholeContent>(change.content).bytes);
      // The entry numbers are kept for later lookups in the manifest. A file the plan leaves out
      // gets no entry, and its number stays as it was. Whatever is neither settings nor index is
      // the new profile, named by its id.
      if (relative == kSettings)
        settings_entry_ = index;
      else if (relative == kIndex)
        index_entry_ = index;
      else
        profile_id_ = change.path.stem().string();
    }
    backup_.write();
  }

  const std::filesystem::path& home() const { return backup_.home(); }
  std::string text(const std::string& relative) const { return read_file(home() / relative); }
  void edit(const std::string& relative, const std::string& bytes) const { write_file(home() / relative, bytes); }
  Json json(const std::string& relative) const { return Json::parse(text(relative)); }
  std::filesystem::path profile_path() const { return home() / "configLibrary" / (profile_id_ + ".json"); }
  // The entry that connecting appends to the index for the new profile.
  Json product() const { return Json{{"id", profile_id_}, {"name", "Tavro"}}; }

  // The restore without review: a changed file that cannot be merged fails the whole command with
  // kDiffers.
  Result<Json> restore() { return engine::restore_backup_command(context_, backup_.id(), backup_.data_dir()); }
  // The restore with review: a file that cannot be merged comes back in a RestoreConflict with a
  // token instead of failing. Calling again with that token confirms putting the backup copies
  // back.
  Result<engine::RestoreAnswer> restore_under_review(std::optional<std::string> token = std::nullopt) {
    auto opened = engine::open_backup(backup_.id(), backup_.data_dir(), kRoots);
    if (!opened) return opened.failure();
    return engine::prepare_restore(context_, opened->directory, opened->manifest, {true, std::move(token)});
  }
  // Reads the manifest from disk, where the engine records its progress. backup_.manifest() is the
  // copy in memory that tests alter.
  engine::Manifest stored() const { return *engine::read_manifest(backup_.id(), backup_.dir()); }

  // The step asked directly about one entry of the manifest as it stands in memory.
  Result<MergeOutcome> merge(std::size_t entry) const {
    // The checked at() turns an entry number that was never set into an exception instead of a
    // read past the end.
    const engine::BackupEntry& backup_entry = backup_.manifest().files.at(entry);
    const std::string content = read_file(backup_entry.path);
    // Hashing the very bytes that are passed on meets the step's demand that hash and content
    // belong together. The test on content that was not hashed breaks this on purpose.
    const OptionalHash hash = sha256_hex(content);
    return restore_claude_desktop_config({backup_.dir(), backup_.manifest(), backup_entry, hash, content}, kOrigin);
  }
  // Returns the merged text and records a failure for any other outcome, so a caller's comparison
  // fails too instead of reading an absent result.
  std::string replacement(std::size_t entry) const {
    auto outcome = merge(entry);
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    if (!outcome.ok()) return {};
    EXPECT_EQ(outcome->kind, MergeOutcome::Kind::Replace);
    return outcome->replacement;
  }
  // "Cannot merge" is a successful answer, distinct from an error about the backup. An error gives
  // false here, so it cannot pass for a refusal.
  bool cannot_merge(std::size_t entry) const {
    auto outcome = merge(entry);
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    return outcome.ok() && outcome->kind == MergeOutcome::Kind::CannotMerge;
  }
  // Any successful outcome reads as "merged", a refusal included, so this is meant for cases where
  // an error is expected.
  std::string merge_error(std::size_t entry) const {
    auto outcome = merge(entry);
    return outcome.ok() ? "merged" : outcome.error();
  }

  // The order of these members matters, as they are initialised from top to bottom: the backup
  // needs the directory, the engine needs the clock, and the context needs the engine and the
  // steps.
  TempDir tmp_;
  HandMadeBackup backup_{tmp_, "connection", "claude-desktop"};
  ManualClock clock_;
  engine::ChangeEngine engine_{clock_};
  ProgramAgentSteps steps_{kOrigin, testing::kTestIdentifier};
  engine::EngineContext context_{engine_, kRoots, {}, steps_};
  // 99 lies beyond the few entries a connection makes and marks a file for which connect() found
  // no change.
  std::size_t settings_entry_ = 99;
  std::size_t index_entry_ = 99;
  std::string profile_id_;
};

TEST_F(ClaudeDesktopRestore, UndoesOnlyTheProgramsKeysAndKeepsTheUsersLaterChanges) {
  edit(kSettings, R"({"theme": "dark"})");
  edit(kIndex, R"({"appliedId": "11111111-2222-4333-8444-555555555555",
                  "entries": [{"id": "11111111-2222-4333-8444-555555555555", "name": "Work"}]})");
  connect();
  // Since then the user has added a setting and a profile of their own.
  Json settings = json(kSettings);
  settings["globalShortcut"] = "Ctrl+Space";
  edit(kSettings, pretty(settings));
  Json index = json(kIndex);
  index["entries"].push_back(Json{{"id", "66666666-7777-4888-8999-000000000000"}, {"name", "Home"}});
  // Saved in compact form, unlike the settings, so the later check shows that the merge itself
  // writes the pretty form.
  edit(kIndex, index.dump());

  auto answer = restore();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(text(kSettings), "{\n  \"globalShortcut\": \"Ctrl+Space\",\n  \"theme\": \"dark\"\n}");
  EXPECT_EQ(json(kIndex),
            (Json{{"appliedId", "11111111-2222-4333-8444-555555555555"},
                  {"entries", Json::array({Json{{"id", "11111111-2222-4333-8444-555555555555"}, {"name", "Work"}},
                                           Json{{"id", "66666666-7777-4888-8999-000000000000"}, {"name", "Home"}}})}}));
  EXPECT_EQ(text(kIndex), pretty(json(kIndex)));
  EXPECT_FALSE(std::filesystem::exists(profile_path()));  // the untouched new profile goes
  EXPECT_EQ(stored().status, "restored");
}

TEST_F(ClaudeDesktopRestore, ARestoreCutOffAfterItWroteAMergeIsFinishedByTheNextOne) {
  edit(kSettings, R"({"theme": "dark"})");
  connect();
  Json settings = json(kSettings);
  settings["globalShortcut"] = "Ctrl+Space";
  edit(kSettings, pretty(settings));
  const std::string merged = "{\n  \"globalShortcut\": \"Ctrl+Space\",\n  \"theme\": \"dark\"\n}";

  // The first restore ends right after the merged settings are in place, as a
  // kill there would end it.
  const std::string after_merge = "restore entry " + std::to_string(settings_entry_) + ": put back";
  // The engine announces each step by name, and a failure returned from the hook ends the restore
  // at that point. The name carries the entry's number, so the cut falls on the settings and not
  // on another file.
  engine_.seams.at_step = [&after_merge](std::string_view step) -> Status {
    if (step == after_merge) return fail(std::string("cut off"));
    return {};
  };
  EXPECT_EQ(restore().error(), "cut off");
  EXPECT_EQ(text(kSettings), merged);
  // The hash of the merged text is already in the stored manifest. The next restore needs it: the
  // file matches neither the applied bytes nor a mergeable state any more, since its mode key is
  // gone.
  EXPECT_EQ(stored().files.at(settings_entry_).restored_hash, OptionalHash(sha256_hex(merged)));

  // The hook must go before the second run, which would otherwise be able to stop at the same
  // step.
  engine_.seams.at_step = nullptr;
  auto answer = restore();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(text(kSettings), merged);
  EXPECT_EQ(stored().status, "restored");
}

TEST_F(ClaudeDesktopRestore, SettingsCases) {
  struct Case {
    std::string name;
    std::optional<std::string> before;  // the settings file before the connection
    // Takes the settings as the connection left them and returns what the user saved.
    std::function<Json(Json)> user_edit;
    std::optional<std::string> merged;  // nothing: cannot merge
  };
  const auto add_key = [](Json settings) {
    settings["mine"] = 1;
    return settings;
  };
  const Case cases[] = {
      {"no mode before: removed", std::string(R"({"theme": "dark"})"), add_key,
       "{\n  \"mine\": 1,\n  \"theme\": \"dark\"\n}"},
      {"no file before: the user's keys alone", std::nullopt, add_key, "{\n  \"mine\": 1\n}"},
      {"another mode before: put back", std::string(R"({"deploymentMode": "1p", "theme": "dark"})"), add_key,
       "{\n  \"deploymentMode\": \"1p\",\n  \"mine\": 1,\n  \"theme\": \"dark\"\n}"},
      {"a null mode before: put back", std::string(R"({"deploymentMode": null})"), add_key,
       "{\n  \"deploymentMode\": null,\n  \"mine\": 1\n}"},
      {"the user switched the mode already", std::string(R"({"theme": "dark"})"),
       [](Json settings) {
         // The key no longer holds the value the connection set, so it is the user's choice.
         // Restoring the old state over it would override them.
         settings["deploymentMode"] = "1p";
         return settings;
       },
       std::nullopt},
      {"the user removed the mode", std::string("{}"),
       [](Json settings) {
         // A missing key is a choice as well: the merge needs the applied mode to be present
         // still.
         settings.erase("deploymentMode");
         settings["mine"] = 1;
         return settings;
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    // The fixture's helpers all go through backup_, so replacing it gives each case an empty home
    // of its own. connect() then sets the entry numbers anew.
    backup_ = HandMadeBackup(tmp, "connection", "claude-desktop");
    if (c.before) edit(kSettings, *c.before);
    connect();
    edit(kSettings, pretty(c.user_edit(json(kSettings))));
    if (c.merged) {
      EXPECT_EQ(replacement(settings_entry_), *c.merged);
    } else {
      EXPECT_TRUE(cannot_merge(settings_entry_));
    }
  }
}

TEST_F(ClaudeDesktopRestore, ThirdPartyModeBeforeLeavesTheCurrentBytesAsTheyAre) {
  edit(kSettings, R"({"deploymentMode":"3p","theme":"dark"})");  // not in the pretty form: rewritten
  connect();
  // Without an entry there would be nothing to ask the step about. The compact spelling above is
  // what makes the plan include a file whose mode is already right.
  ASSERT_NE(settings_entry_, 99u);
  // The mode was "3p" before and after, so there is nothing to undo. The uneven spacing shows that
  // the text is handed back untouched and not formatted again.
  const std::string users = "{\"deploymentMode\":\"3p\", \"theme\":\"light\"}";
  edit(kSettings, users);
  EXPECT_EQ(replacement(settings_entry_), users);
}

TEST_F(ClaudeDesktopRestore, SettingsTheUserBrokeAreAConflict) {
  connect();
  edit(kSettings, "{\"deploymentMode\": \"3p\",");
  EXPECT_TRUE(cannot_merge(settings_entry_));
  // Valid JSON, but an array has no mode key to undo.
  edit(kSettings, "[\"3p\"]");
  EXPECT_TRUE(cannot_merge(settings_entry_));
  // Through the engine the refusal becomes a conflict. It leaves the user's file and the
  // "completed" status alone, and that status is one the merge requires, so a later restore can
  // still succeed.
  EXPECT_EQ(restore().error(), kDiffers);
  EXPECT_EQ(text(kSettings), "[\"3p\"]");
  EXPECT_EQ(stored().status, "completed");
}

// The copy counts as the earlier state when its hash equals before_hash and when configuring it
// again gives bytes with the hash after_hash. Each step breaks one of these links in the manifest
// in memory or in the copy.
TEST_F(ClaudeDesktopRestore, SettingsBackupProofs) {
  edit(kSettings, R"({"theme": "dark"})");
  connect();
  // The current file is mergeable throughout, so a refusal below comes from the backup alone.
  edit(kSettings, pretty(Json{{"deploymentMode", "3p"}, {"mine", 1}, {"theme", "dark"}}));
  engine::BackupEntry& entry = backup_.manifest().files[settings_entry_];
  const engine::BackupEntry original = entry;
  const std::filesystem::path copy = backup_.dir() / entry.backup_name;

  std::filesystem::rename(copy, tmp_ / "aside");
  EXPECT_EQ(merge_error(settings_entry_), "backup_corrupt: Missing Claude Desktop configuration backup");
  std::filesystem::rename(tmp_ / "aside", copy);

  write_file(copy, R"({"theme": "light"})");
  EXPECT_EQ(merge_error(settings_entry_), "backup_corrupt: Backup hash mismatch");
  // A copy without a recorded hash is treated like one with a wrong hash.
  entry.before_hash.reset();
  EXPECT_EQ(merge_error(settings_entry_), "backup_corrupt: Backup hash mismatch");
  std::filesystem::remove(copy);
  // The link's target does not exist, yet the answer is not "missing": the link itself is judged,
  // not what it points to.
  std::filesystem::create_symlink(tmp_ / "elsewhere", copy);
  EXPECT_EQ(merge_error(settings_entry_), "unsafe_path: A configuration target must be a regular file");
  std::filesystem::remove(copy);

  // A copy that is no object proves nothing.
  write_file(copy, "[]");
  // The hash is made to match so that the check gets past it and reaches the content. For settings
  // this ends as a refusal, while the index step reports an error for the same kind of copy.
  entry.before_hash = sha256_hex("[]");
  EXPECT_TRUE(cannot_merge(settings_entry_));
  write_file(copy, R"({"theme": "dark"})");
  entry = original;
  // Proves that the original state merges again, so the refusals that follow are due to the one
  // field changed next.
  EXPECT_EQ(replacement(settings_entry_), "{\n  \"mine\": 1,\n  \"theme\": \"dark\"\n}");

  // The apply wrote something else than the configurator would have from the copy.
  entry.after_hash = sha256_hex("{}");
  EXPECT_TRUE(cannot_merge(settings_entry_));
  entry.after_hash.reset();
  EXPECT_TRUE(cannot_merge(settings_entry_));
  entry = original;
  // A file that did not exist has no before hash.
  entry.existed = false;
  EXPECT_TRUE(cannot_merge(settings_entry_));
}

TEST_F(ClaudeDesktopRestore, OnlyCompletedClaudeDesktopConnectionsOfItsTwoFilesAreMerged) {
  edit(kSettings, R"({"theme": "dark"})");
  connect();
  edit(kSettings, pretty(Json{{"deploymentMode", "3p"}, {"mine", 1}, {"theme", "dark"}}));
  ASSERT_EQ(replacement(settings_entry_), "{\n  \"mine\": 1,\n  \"theme\": \"dark\"\n}");

  engine::Manifest& manifest = backup_.manifest();
  const engine::Manifest original = manifest;
  // A function and not a stored reference, because assigning `manifest` anew may replace the
  // storage of its entries.
  const auto entry = [&]() -> engine::BackupEntry& { return manifest.files[settings_entry_]; };
  // Each change breaks one condition for a merge: the backup's kind and status, the exact agent id
  // including its case, or the entry's own state.
  const std::function<void()> changes[] = {
      [&] { manifest.kind = "history"; },
      [&] { manifest.status = "applying"; },
      [&] { manifest.status = "restore_required"; },
      [&] { manifest.agent_id = "claude-cli"; },
      [&] { manifest.agent_id = "Claude-Desktop"; },
      [&] { manifest.agent_id.reset(); },
      [&] { entry().database = true; },
      [&] { entry().state = "pending"; },
      [&] { entry().state = "prepared"; },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    // Starts from the intact manifest each time, so that changes do not add up and hide which one
    // caused the refusal.
    manifest = original;
    changes[i]();
    EXPECT_TRUE(cannot_merge(settings_entry_)) << i;
  }
  manifest = original;
  // An empty state is accepted, unlike "pending" and "prepared".
  entry().state.clear();
  EXPECT_EQ(replacement(settings_entry_), "{\n  \"mine\": 1,\n  \"theme\": \"dark\"\n}");

  // The profile itself is never merged, and neither is a file of the same name elsewhere.
  manifest = original;
  // One added space changes the bytes but not the JSON, and the profile is still refused.
  write_file(profile_path(), read_file(profile_path()) + " ");
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    if (i != settings_entry_ && i != index_entry_) {
      EXPECT_TRUE(cannot_merge(i));
    }
  }
  // The same name and the same content one directory deeper: the location decides, not the file
  // name alone.
  manifest.files[settings_entry_].path = home() / "sub" / kSettings;
  write_file(home() / "sub" / kSettings, text(kSettings));
  EXPECT_TRUE(cannot_merge(settings_entry_));
}

TEST_F(ClaudeDesktopRestore, AChangedProfileIsAlwaysAConflict) {
  connect();
  Json profile = Json::parse(read_file(profile_path()));
  // Unlike settings and index, the profile belongs to the program as a whole, so there are no user
  // keys to separate out and any edit needs a decision.
  profile["inferenceGatewayApiKey"] = "sk-other";
  write_file(profile_path(), pretty(profile));
  EXPECT_EQ(restore().error(), kDiffers);
  auto review = restore_under_review();
  ASSERT_TRUE(review.ok()) << review.error();
  const auto* conflict = std::get_if<engine::RestoreConflict>(&*review);
  ASSERT_NE(conflict, nullptr);
  // The conflict names files relative to the home.
  EXPECT_EQ(conflict->files, std::vector<std::string>{"configLibrary/" + profile_id_ + ".json"});
}

// The index before the connection, with an earlier program entry between two of the user's.
const std::string kUserProfile = "11111111-2222-4333-8444-555555555555";
const std::string kOtherProfile = "66666666-7777-4888-8999-000000000000";
// Listed as "Tavro" in the tests below. Connecting drops such an entry from the index, so the
// restore has to put it back.
const std::string kEarlierProgramProfile = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

TEST_F(ClaudeDesktopRestore, TheBackupsSelectionAndEntriesComeBackAtTheirPositions) {
  edit(kIndex, Json{{"appliedId", kEarlierProgramProfile},
                    {"entries", Json::array({Json{{"id", kUserProfile}, {"name", "Work"}},
                                             Json{{"id", kEarlierProgramProfile}, {"name", "Tavro"}},
                                             Json{{"id", kOtherProfile}, {"name", "Home"}}})}}
                   .dump());
  connect();
  // The earlier program entry at position 1 is gone and the new one stands last.
  EXPECT_EQ(json(kIndex).at("entries"), (Json::array({Json{{"id", kUserProfile}, {"name", "Work"}},
                                                      Json{{"id", kOtherProfile}, {"name", "Home"}}, product()})));
  Json index = json(kIndex);
  index["entries"].push_back(Json{{"id", "cccccccc-0000-4000-8000-000000000000"}, {"name", "New"}});
  index["theme"] = "dark";
  edit(kIndex, pretty(index));

  // The user's list is Work, Home, new program entry, New. Taking the program's entry out leaves
  // three, and the earlier one goes back in at position 1: Work, Tavro, Home, New. The selection
  // returns to the backup's value and "theme" stays.
  EXPECT_EQ(
      replacement(index_entry_),
      pretty(Json{{"appliedId", kEarlierProgramProfile},
                  {"entries", Json::array({Json{{"id", kUserProfile}, {"name", "Work"}},
                                           Json{{"id", kEarlierProgramProfile}, {"name", "Tavro"}},
                                           Json{{"id", kOtherProfile}, {"name", "Home"}},
                                           Json{{"id", "cccccccc-0000-4000-8000-000000000000"}, {"name", "New"}}})},
                  {"theme", "dark"}}));
}

TEST_F(ClaudeDesktopRestore, AnEarlierProgramEntryBeyondTheEndGoesLast) {
  edit(kIndex, Json{{"entries", Json::array({Json{{"id", kUserProfile}, {"name", "Work"}},
                                             Json{{"id", kOtherProfile}, {"name", "Home"}},
                                             Json{{"id", kEarlierProgramProfile}, {"name", "Tavro"}}})}}
                   .dump());
  connect();
  Json index = json(kIndex);
  index["entries"].erase(0);  // the user dropped "Work" and "Home"
  // The first erase moves "Home" to position 0, hence the same index twice.
  index["entries"].erase(0);
  index["theme"] = "dark";
  edit(kIndex, pretty(index));
  // The earlier entry stood at position 2, but nothing is left once the new program entry is out,
  // so the position is cut to the end of the empty list. No profile was selected before, so
  // appliedId disappears.
  EXPECT_EQ(replacement(index_entry_),
            pretty(Json{{"entries", Json::array({Json{{"id", kEarlierProgramProfile}, {"name", "Tavro"}}})},
                        {"theme", "dark"}}));
}

TEST_F(ClaudeDesktopRestore, WithoutAnIndexBeforeTheUsersEntryStaysInThePrettyForm) {
  connect();
  ASSERT_FALSE(backup_.manifest().files[index_entry_].existed);
  Json index = json(kIndex);
  index["entries"].push_back(Json{{"id", kUserProfile}, {"name", "Work"}});
  edit(kIndex, index.dump());
  // The index had no selection before, so appliedId goes together with the program's entry, and
  // the user's entry keeps the list alive.
  EXPECT_EQ(replacement(index_entry_), "{\n  \"entries\": [\n    {\n      \"id\": \"" + kUserProfile +
                                           "\",\n      \"name\": \"Work\"\n    }\n  ]\n}");

  // With the program's entry alone left, the index is the empty object again.
  index = json(kIndex);
  index = Json{{"appliedId", index["appliedId"]}, {"entries", Json::array({product()})}, {"theme", "dark"}};
  edit(kIndex, pretty(index));
  // An emptied list is not left behind as [] when there was none before: the key goes too.
  EXPECT_EQ(replacement(index_entry_), "{\n  \"theme\": \"dark\"\n}");
}

TEST_F(ClaudeDesktopRestore, AnotherSelectedGatewayProfileIsUndoneToTheBackupCopyVerbatim) {
  const std::string before =
      Json{{"appliedId", kUserProfile}, {"entries", Json::array({Json{{"id", kUserProfile}, {"name", "Work"}}})}}
          .dump();  // compact: not the pretty form
  edit(kIndex, before);
  connect();
  // The user copied the program's profile and selected the copy.
  write_file(home() / "configLibrary" / (kOtherProfile + ".json"), read_file(profile_path()));
  Json index = json(kIndex);
  // The selected id is not the program's, but its profile uses the same provider and gateway, so
  // the selection still counts as the connection's and is undone.
  index["appliedId"] = kOtherProfile;
  edit(kIndex, pretty(index));
  // Once undone, the index has the same content as the backup copy, so the copy's own compact
  // bytes come back instead of the pretty form.
  EXPECT_EQ(replacement(index_entry_), before);

  // A selected profile that routes elsewhere, or none at all, stays the user's choice.
  Json profile = Json::parse(read_file(profile_path()));
  // One trailing slash makes it another gateway.
  profile["inferenceGatewayBaseUrl"] = "https://gateway.test/";
  write_file(home() / "configLibrary" / (kOtherProfile + ".json"), pretty(profile));
  EXPECT_TRUE(cannot_merge(index_entry_));
  // The gateway matches again here, which leaves the provider as the sole difference.
  profile["inferenceGatewayBaseUrl"] = kOrigin;
  profile["inferenceProvider"] = "anthropic";
  write_file(home() / "configLibrary" / (kOtherProfile + ".json"), pretty(profile));
  EXPECT_TRUE(cannot_merge(index_entry_));
  std::filesystem::remove(home() / "configLibrary" / (kOtherProfile + ".json"));
  EXPECT_TRUE(cannot_merge(index_entry_));
  // An id that is not a string can name no profile.
  index["appliedId"] = 42;
  edit(kIndex, pretty(index));
  EXPECT_TRUE(cannot_merge(index_entry_));
}

TEST_F(ClaudeDesktopRestore, AnIndexAlreadyBackInItsOldStateIsLeftAsItIs) {
  edit(kIndex,
       Json{{"appliedId", kUserProfile}, {"entries", Json::array({Json{{"id", kUserProfile}, {"name", "Work"}}})}}
           .dump());
  connect();
  // The program's entry is gone and the selection is the old one, so nothing remains to undo. The
  // step still answers Replace, with the user's text.
  const std::string users = pretty(Json{{"appliedId", kUserProfile},
                                        {"entries", Json::array({Json{{"id", kUserProfile}, {"name", "Work"}}})},
                                        {"theme", "dark"}});
  edit(kIndex, users);
  EXPECT_EQ(replacement(index_entry_), users);
}

TEST_F(ClaudeDesktopRestore, IndexCasesThatCannotBeMerged) {
  edit(kIndex, Json{{"appliedId", kUserProfile},
                    {"entries", Json::array({Json{{"id", kUserProfile}, {"name", "Work"}},
                                             Json{{"id", kEarlierProgramProfile}, {"name", "Tavro"}}})}}
                   .dump());
  connect();
  // The list is now Work and the program's new entry, so position 1 and back() both mean that
  // entry in the cases below.
  const Json connected = json(kIndex);
  struct Case {
    std::string name;
    std::function<void(Json&)> user_edit;
  };
  const Case cases[] = {
      {"the program's entry renamed", [](Json& index) { index["entries"].back()["name"] = "Mine now"; }},
      {"the program's entry given a key", [](Json& index) { index["entries"].back()["pinned"] = true; }},
      {"the program's entry removed but still selected", [](Json& index) { index["entries"].erase(1); }},
      {"the program's profile listed twice",
       [this](Json& index) {
         // With two entries for one id it is unclear which is the program's to remove.
         index["entries"].push_back(Json{{"id", profile_id_}, {"name", "Copy"}});
       }},
      {"the earlier program entry listed again",
       [](Json& index) {
         // The restore would bring this id back itself and so list it twice.
         index["entries"].push_back(Json{{"id", kEarlierProgramProfile}, {"name", "Old"}});
       }},
      {"entries not an array", [](Json& index) { index["entries"] = Json::object(); }},
      {"entries removed", [](Json& index) { index.erase("entries"); }},
      {"no object", [](Json& index) { index = Json::array({index}); }},
  };
  for (const auto& c : cases) {
    // Each case edits a fresh copy of the connected index.
    Json index = connected;
    c.user_edit(index);
    edit(kIndex, pretty(index));
    EXPECT_TRUE(cannot_merge(index_entry_)) << c.name;
  }
  edit(kIndex, "{\"appliedId\": ");
  EXPECT_TRUE(cannot_merge(index_entry_));
}

TEST_F(ClaudeDesktopRestore, IndexBackupProofs) {
  const std::string before = Json{{"appliedId", kUserProfile}, {"zeta", 1}}.dump();
  // "theme" is the user's later key and "zeta" was there before. "entries" is absent because the
  // earlier index had none.
  const std::string merged = pretty(Json{{"appliedId", kUserProfile}, {"theme", "dark"}, {"zeta", 1}});
  edit(kIndex, before);
  connect();
  Json index = json(kIndex);
  index["theme"] = "dark";
  edit(kIndex, pretty(index));
  engine::Manifest& manifest = backup_.manifest();
  engine::BackupEntry& entry = manifest.files[index_entry_];
  const engine::BackupEntry original = entry;
  const std::filesystem::path copy = backup_.dir() / entry.backup_name;
  const std::string mismatch = "backup_corrupt: Profile index hash mismatch";

  write_file(copy, "{}");
  EXPECT_EQ(merge_error(index_entry_), mismatch);
  std::filesystem::remove(copy);
  EXPECT_EQ(merge_error(index_entry_), mismatch);  // missing while a before hash is recorded
  entry.before_hash.reset();
  entry.existed = false;
  EXPECT_TRUE(cannot_merge(index_entry_));  // provably no index before, but the apply wrote another one
  write_file(copy, "{}");
  EXPECT_EQ(merge_error(index_entry_), mismatch);  // a copy where none was recorded

  // A copy that verifies but is no JSON, or no object.
  write_file(copy, "{\"appliedId\" 1}");
  entry.before_hash = sha256_hex("{\"appliedId\" 1}");
  // The hash matches, so the text gets parsed. The brace, the eleven characters of the quoted key
  // and a space fill columns 1 to 13, and the unexpected 1 stands at column 14.
  EXPECT_EQ(merge_error(index_entry_), "backup_corrupt: invalid JSON at line 1 column 14");
  write_file(copy, "[1]");
  entry.before_hash = sha256_hex("[1]");
  EXPECT_EQ(merge_error(index_entry_), "invalid_config: Claude metadata must be an object");
  write_file(copy, R"({"entries": 7})");
  entry.before_hash = sha256_hex(R"({"entries": 7})");
  EXPECT_EQ(merge_error(index_entry_), "invalid_config: Claude profile entries must be an array");

  write_file(copy, before);
  entry = original;
  // Back to a state that merges, before the next field is changed.
  ASSERT_EQ(replacement(index_entry_), merged);
  entry.after_hash = sha256_hex("{}");
  EXPECT_TRUE(cannot_merge(index_entry_));
  entry = original;

  // The program's profile is the first new file directly in the library named by a UUID.
  const engine::Manifest with_profile = manifest;
  for (auto& file : manifest.files) {
    // A profile that existed before cannot be the one the connection created, so no program
    // profile is found.
    if (file.path.stem() == profile_id_) file.existed = true;
  }
  EXPECT_TRUE(cannot_merge(index_entry_));
  manifest = with_profile;
  for (auto& file : manifest.files) {
    // A file in a subdirectory of the library does not count either.
    if (file.path.stem() == profile_id_) file.path = home() / "configLibrary" / "sub" / file.path.filename();
  }
  EXPECT_TRUE(cannot_merge(index_entry_));
  manifest = with_profile;
  engine::BackupEntry decoy = manifest.files[index_entry_];
  // The name is no UUID, so the search passes over this new file and still finds the real profile
  // behind it.
  decoy.path = home() / "configLibrary" / "notes.json";
  decoy.existed = false;
  manifest.files.insert(manifest.files.begin(), decoy);
  // The entry inserted in front moves all others up by one, hence the + 1.
  EXPECT_EQ(replacement(index_entry_ + 1), merged);
  decoy.path = home() / "configLibrary" / (kOtherProfile + ".json");
  manifest.files[0] = decoy;  // another UUID first: it is taken for the program's profile
  EXPECT_TRUE(cannot_merge(index_entry_ + 1));
}

TEST_F(ClaudeDesktopRestore, ThroughTheEngineBothFilesMergeInOneRestore) {
  edit(kSettings, R"({"deploymentMode": "1p"})");
  edit(kIndex,
       Json{{"appliedId", kUserProfile}, {"entries", Json::array({Json{{"id", kUserProfile}, {"name", "Work"}}})}}
           .dump());
  connect();
  edit(kSettings, pretty(Json{{"deploymentMode", "3p"}, {"mine", true}}));
  Json index = json(kIndex);
  index["entries"].push_back(Json{{"id", kOtherProfile}, {"name", "Home"}});
  edit(kIndex, pretty(index));

  auto review = restore_under_review();
  ASSERT_TRUE(review.ok()) << review.error();
  // Files that merge need no confirmation, even under review: the answer is a finished restore and
  // not a conflict.
  ASSERT_TRUE(std::holds_alternative<engine::RestoreResult>(*review));
  EXPECT_EQ(text(kSettings), "{\n  \"deploymentMode\": \"1p\",\n  \"mine\": true\n}");
  EXPECT_EQ(json(kIndex), (Json{{"appliedId", kUserProfile},
                                {"entries", Json::array({Json{{"id", kUserProfile}, {"name", "Work"}},
                                                         Json{{"id", kOtherProfile}, {"name", "Home"}}})}}));
  EXPECT_FALSE(std::filesystem::exists(profile_path()));
  for (const auto& entry : std::filesystem::directory_iterator(backup_.dir())) {
    // After a restore that merged its changed files, no copy with this prefix is left in the
    // backup directory.
    EXPECT_FALSE(entry.path().filename().string().starts_with("before-disconnect-")) << entry.path();
  }
}

TEST_F(ClaudeDesktopRestore, UnderReviewAnUnmergeableFileIsListedAndTheConfirmationPutsTheCopyBack) {
  edit(kSettings, R"({"theme": "dark"})");
  connect();
  // The mode the user chose here blocks the merge, which leaves the backup copy as the
  // alternative.
  edit(kSettings, pretty(Json{{"deploymentMode", "1p"}, {"theme", "dark"}}));
  auto review = restore_under_review();
  ASSERT_TRUE(review.ok()) << review.error();
  const auto* conflict = std::get_if<engine::RestoreConflict>(&*review);
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->files, std::vector<std::string>{kSettings});
  auto confirmed = restore_under_review(conflict->token);
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  // Confirming gives up the user's "1p" and puts back the copy's exact bytes.
  EXPECT_EQ(text(kSettings), R"({"theme": "dark"})");
}

TEST_F(ClaudeDesktopRestore, ContentThatIsNotWhatTheRestoreHashedCannotBeMerged) {
  connect();
  for (const std::size_t at : {settings_entry_, index_entry_}) {
    const engine::BackupEntry& entry = backup_.manifest().files[at];
    Json current = Json::parse(read_file(entry.path));
    current["mine"] = 1;
    const std::string content = pretty(current);
    // A wrong hash and an absent one are both refused, so text that changed after hashing is not
    // merged.
    for (const OptionalHash& hash : {OptionalHash(sha256_hex("other")), OptionalHash()}) {
      auto outcome = restore_claude_desktop_config({backup_.dir(), backup_.manifest(), entry, hash, content}, kOrigin);
      ASSERT_TRUE(outcome.ok()) << outcome.error();
      EXPECT_EQ(outcome->kind, MergeOutcome::Kind::CannotMerge) << entry.path;
    }
    const OptionalHash hash = sha256_hex(content);
    auto outcome = restore_claude_desktop_config({backup_.dir(), backup_.manifest(), entry, hash, content}, kOrigin);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    // The same content with its own hash merges, so the refusals above came from the hash alone.
    EXPECT_EQ(outcome->kind, MergeOutcome::Kind::Replace) << entry.path;
  }
}

TEST(ProgramAgentSteps, OtherAgentsCannotMergeAndOnlyDeepSeekHarnessLocks) {
  TempDir tmp;
  for (const char* agent : {"claude-cli", "codex-cli", "kimi-code", "workbuddy", "deepseek-harness"}) {
    HandMadeBackup backup(tmp, "connection", agent);
    const std::size_t at =
        backup.add_file("claude_desktop_config.json", std::nullopt, "{\n  \"deploymentMode\": \"3p\"\n}");
    const std::string content = "{\"deploymentMode\": \"3p\", \"mine\": 1}";
    const OptionalHash hash = sha256_hex(content);
    const ProgramAgentSteps steps(kOrigin, testing::kTestIdentifier);
    auto outcome =
        steps.merge_changed_file({backup.dir(), backup.manifest(), backup.manifest().files[at], hash, content});
    ASSERT_TRUE(outcome.ok()) << agent;
    EXPECT_EQ(outcome->kind, MergeOutcome::Kind::CannotMerge) << agent;
    const std::vector<std::filesystem::path> targets{backup.manifest().files[at].path};
    auto locks = steps.lock_targets(std::string(agent), targets);
    ASSERT_TRUE(locks.ok()) << agent;
    // DeepSeek Harness holds lock files of its own over its targets; no other agent does.
    EXPECT_EQ(*locks != nullptr, std::string(agent) == "deepseek-harness") << agent;
    // Releases the locks before the directories that hold the targets are removed.
    locks->reset();

    // The same file of a Claude Desktop connection merges.
    backup.manifest().agent_id = "claude-desktop";
    outcome = steps.merge_changed_file({backup.dir(), backup.manifest(), backup.manifest().files[at], hash, content});
    ASSERT_TRUE(outcome.ok()) << agent;
    // There was no file before, so the user's key is all that remains.
    EXPECT_EQ(outcome->replacement, "{\n  \"mine\": 1\n}") << agent;
    // All agents share one temporary directory, so the next backup needs it emptied.
    std::filesystem::remove_all(tmp / "data");
    std::filesystem::remove_all(tmp / "home");
  }
}

}  // namespace
}  // namespace tavro::agents::claude_desktop
