// Disconnecting DeepSeek Harness after the agent or the user went on editing
// the files that the connection wrote: the user's later edits stay and only the
// connection's own entries and key go back, while edits of what the connection
// wrote, comments and tags are conflicts.
#include <gtest/gtest.h>

#include "agents/dsh/dsh_credentials.h"
#include "agents/dsh/dsh_locks.h"
#include "agents/dsh/dsh_model.h"
#include "agents/dsh/dsh_patch_document.h"
#include "agents/dsh/dsh_patch_splice.h"
#include "agents/dsh/dsh_preview.h"
#include "agents/dsh/dsh_restore.h"
#include "core/ids.h"
#include "dsh_fixture.h"
#include "engine/backup_access.h"
#include "engine/restore_engine.h"

namespace tavro::agents::dsh {
namespace {

using testing::DshHome;
using testing::read_file;
using testing::write_file;

// Compares what a restore makes of a profile patch and a credential file that were edited after
// the connection. The helpers rebuild the connected text from the backup, hash it, and hand that
// hash with the backup and the current text to the restore check, and answer_of turns the outcome
// into one string. The last two tests take the same rules through preview, apply and restore in a
// temporary home, where the edits have to come after the apply, because the backup id and the
// connected files exist only from then on.
constexpr std::string_view kGateway = testing::kTestGatewayOrigin;
const std::string kProfileConflict = "restore_conflict: Harness profile changed after connection";
const std::string kCredentialsConflict = "restore_conflict: Harness credentials changed after connection";

// The flow-style text in the first profile test spells out these two models in this order. A
// change here has to be made there too, or that text no longer means what was applied.
const Json kPayload{{"model", "deepseek-v4"}, {"models", {"deepseek-v4", "deepseek-r2"}}};

// What a connection writes into a profile patch, as the preview writes it.
std::string connected_profile(const std::string& text, bool headless) {
  // A function that returns a value cannot use ASSERT, so a failed rendering is recorded here and
  // the empty text goes on to the caller, whose comparison then runs on it.
  auto connected = connected_dsh_profile(text, headless ? kHeadlessProfile : kWebProfile, kPayload, kGateway);
  EXPECT_TRUE(connected) << connected.error();
  return connected ? *connected : std::string();
}

// The default key is also written literally into the current texts of the credential tests. They
// count as the connection's own key only while both spellings agree.
std::string connected_credentials(const std::string& text, const std::string& key = "sk-dsh-live") {
  auto rendered = connected_dsh_credentials(text, key);
  EXPECT_TRUE(rendered) << rendered.error();
  return rendered ? *rendered : std::string();
}

// Three outcomes have to stay apart: a refusal, a merged text, and success without a text, which
// means the backup copy is to be restored. A merged text that is empty would read "text: " and so
// differs from "nothing".
std::string answer_of(const Result<std::optional<std::string>>& answer) {
  if (!answer) return "error: " + answer.error();
  return *answer ? "text: " + **answer : "nothing";
}

Result<std::optional<std::string>> profile_restore(const std::optional<std::string>& backup, const std::string& current,
                                                   bool headless = false) {
  // With no backup the connected text is rendered from an empty patch, but the check still
  // receives the nullopt, so it can tell a created file from one that was empty before. The hash
  // is of the connected text and not of the current one; that is how later edits show.
  const std::string applied = connected_profile(backup.value_or(""), headless);
  return check_dsh_profile_restore(backup, current, sha256_hex(applied), headless, kGateway);
}

Result<std::optional<std::string>> credentials_restore(const std::optional<std::string>& backup,
                                                       const std::string& current) {
  return check_dsh_credentials_restore(backup, current, sha256_hex(connected_credentials(backup.value_or(""))));
}

// The replacements below look for "mode: dark", "local:" and the llm-pi-ai entry in the text
// connected from this one, and a comment in an edited file is a conflict, so the fixture needs the
// former and must hold none of the latter.
const std::string kBackupProfile = testing::dsh_user_web_profile_uncommented();
// The entry starts at column zero and ends with a line break, so it can be appended to a
// block-style patch as one more item and is also a complete patch by itself.
const std::string kUserEntry = "- id: notes\n  config:\n    text: hello\n";

TEST(DshProfileRestore, TheUsersLaterEntriesStayAndTheManagedEntryGoesBackAsItWas) {
  const std::string applied = connected_profile(kBackupProfile, false);
  // The backup already had an llm-pi-ai entry with a provider of its own. Going back therefore
  // means taking the managed provider out of that entry, not dropping the entry, and the user's
  // addition follows byte for byte.
  EXPECT_EQ(answer_of(profile_restore(kBackupProfile, applied + kUserEntry)), "text: " + kBackupProfile + kUserEntry);
  // The agent rewrote the file in flow style: it still means what was applied,
  // but an entry of the user's can no longer be merged into it.
  const std::string flow =
      "[{id: theme, config: {mode: dark}}, {id: llm-pi-ai, config: {providers: {local: {baseURL: "
      "'http://localhost:11434/v1'}, tavro: {displayName: Tavro, apiKeyEnv: TAVRO_DSH_API_KEY, api: "
      "openai-completions, baseURL: 'https://gateway.test/v1', models: [{id: deepseek-v4}, {id: deepseek-r2}]}}}}";
  // The list is left open above so that each case closes it: here with nothing added, below with
  // one more entry.
  EXPECT_EQ(answer_of(profile_restore(kBackupProfile, flow + "]\n")), "nothing");
  EXPECT_EQ(answer_of(profile_restore(kBackupProfile, flow + ", {id: notes}]\n")), "error: " + kProfileConflict);
}

TEST(DshProfileRestore, WhatMeansTheAppliedFileOrTheBackupRestoresTheBackupCopy) {
  const std::string applied = connected_profile(kBackupProfile, false);
  std::string reindented = applied;
  // Only quotes and spacing change, so the hash no longer matches while the parsed values do. The
  // lengths are those of the replaced texts: 10 for "mode: dark" and 23 for the api pair.
  reindented.replace(reindented.find("mode: dark"), 10, "mode: \"dark\"");
  reindented.replace(reindented.find("api: openai-completions"), 23, "api:    'openai-completions'");
  EXPECT_EQ(answer_of(profile_restore(kBackupProfile, reindented)), "nothing");
  // A patch the connection created, which the user then only reformatted, or
  // to which the user added an entry of their own.
  const std::string created = connected_profile("", false);
  EXPECT_EQ(answer_of(profile_restore(std::nullopt, created)), "nothing");
  // Without the managed entry the user's entry is all that is left. Going back to "no file" would
  // lose it, so a text is returned although there is no backup.
  EXPECT_EQ(answer_of(profile_restore(std::nullopt, created + kUserEntry)), "text: " + kUserEntry);
}

TEST(DshProfileRestore, TheHeadlessCredentialStoreGoesOnlyWhenTheConnectionAddedIt) {
  const std::string shell = "- id: shell\n  config:\n    timeout: 30\n";
  // The headless flag has to be the same for the rendering and for the check, since the hash is
  // taken from the headless form.
  EXPECT_EQ(answer_of(profile_restore(shell, connected_profile(shell, true) + kUserEntry, true)),
            "text: " + shell + kUserEntry);
  // The credentials entry is now in the backup too, so the same merge has to leave it in place.
  const std::string with_store = shell + "- id: credentials\n";
  EXPECT_EQ(answer_of(profile_restore(with_store, connected_profile(with_store, true) + kUserEntry, true)),
            "text: " + with_store + kUserEntry);
}

TEST(DshProfileRestore, ChangesOfWhatTheConnectionWroteCommentsAndTagsAreConflicts) {
  const std::string applied = connected_profile(kBackupProfile, false);
  // If the searched text is missing, the expectation names it first; the replace at npos then
  // throws std::out_of_range and ends the test.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = applied;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // Each text differs from the connected one in a single respect, except the two that hold no
  // managed entry at all. The extra model relies on the managed provider's model list being the
  // end of the connected text: its ten spaces of indentation continue that list.
  const struct {
    const char* name;
    std::string current;
  } cases[] = {
      {"a model added to the managed provider", applied + "          - id: extra-model\n"},
      {"another key in the managed entry", replaced("- id: llm-pi-ai\n", "- id: llm-pi-ai\n  order: 2\n")},
      {"another provider beside the managed one",
       replaced("      local:\n", "      mine:\n        baseURL: x\n      local:\n")},
      {"a comment line", applied + "# my note\n"},
      {"a comment after a value", replaced("    mode: dark\n", "    mode: dark  # mine\n")},
      {"a tag in the user's entry", applied + "- id: notes\n  config: !env NOTES\n"},
      {"an anchor in the user's entry", applied + "- id: notes\n  config: &base {a: 1}\n"},
      {"a provider that is no longer managed", replaced("apiKeyEnv: TAVRO_DSH_API_KEY", "apiKeyEnv: MY_KEY")},
      {"no provider at all", kBackupProfile + kUserEntry},
      {"a text that is no patch", "key: value\n"},
      {"a text that is not UTF-8", applied + "- id: \xff\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer_of(profile_restore(kBackupProfile, c.current)), "error: " + kProfileConflict) << c.name;
  }
  // A backup that was never read as a patch is the backup's own error.
  EXPECT_EQ(answer_of(check_dsh_profile_restore(std::string("\xff"), applied, sha256_hex(applied), false, kGateway)),
            "error: invalid_config: DeepSeek Harness configuration must be UTF-8");
}

TEST(DshCredentialsRestore, TheAgentsLaterReferencesStayAndTheKeyIsRevertedOrRemoved) {
  const std::string before = "version: 1\nrefs:\n  OLD: sk-old\nrecords: {}\n";
  // The key was absent before, so its line goes, while OLD before it and ADDED after it keep their
  // places.
  EXPECT_EQ(answer_of(credentials_restore(before,
                                          "version: 1\nrefs:\n  OLD: sk-old\n  TAVRO_DSH_API_KEY: sk-dsh-live\n"
                                          "  ADDED: sk-added\nrecords: {}\n")),
            "text: version: 1\nrefs:\n  OLD: sk-old\n  ADDED: sk-added\nrecords: {}\n");
  const std::string previous_key = "version: 1\nrefs:\n  TAVRO_DSH_API_KEY: sk-previous\n";
  // Here the key had an older value. It is put back on the same line instead of being removed, and
  // the later reference stays behind it.
  EXPECT_EQ(answer_of(credentials_restore(previous_key,
                                          "version: 1\nrefs:\n  TAVRO_DSH_API_KEY: sk-dsh-live\n"
                                          "  ADDED: sk-added\n")),
            "text: version: 1\nrefs:\n  TAVRO_DSH_API_KEY: sk-previous\n  ADDED: sk-added\n");
  // A file the connection created: only the program's key means the backup
  // (the file goes away); another reference stays without it.
  const std::string created = connected_credentials("");
  EXPECT_EQ(answer_of(credentials_restore(std::nullopt, created)), "nothing");
  EXPECT_EQ(answer_of(credentials_restore(std::nullopt,
                                          "version: 1\nrefs:\n  TAVRO_DSH_API_KEY: sk-dsh-live\n"
                                          "  ADDED: sk-added\nrecords: {}\n")),
            "text: version: 1\nrefs:\n  ADDED: sk-added\nrecords: {}\n");
}

TEST(DshCredentialsRestore, AnEmptiedRefsTakesTheFormTheBackupHad) {
  // The agent changed something else after the connection, so the file is
  // merged; `refs` then holds nothing but had the key.
  const struct {
    // What decides is how the backup held refs: a bare "refs:" comes back spelled "refs: null", a
    // missing refs disappears again, and an empty map stays an empty map.
    std::string backup;
    std::string expected;
  } cases[] = {
      {"version: 1\nrefs:\nrecords: {}\n", "version: 1\nrefs: null\nrecords:\n  r: 1\n"},
      {"version: 1\nrecords: {}\n", "version: 1\nrecords:\n  r: 1\n"},
      {"version: 1\nrefs: {}\nrecords: {}\n", "version: 1\nrefs: {}\nrecords:\n  r: 1\n"},
  };
  for (const auto& c : cases) {
    const std::string applied = connected_credentials(c.backup);
    std::string current = applied;
    // Eleven is the length of "records: {}", which all three connected texts must contain. Without
    // this edit the file would equal the applied one and no merge would take place.
    current.replace(current.find("records: {}"), 11, "records:\n  r: 1");
    EXPECT_EQ(answer_of(credentials_restore(c.backup, current)), "text: " + c.expected) << c.backup;
  }
}

TEST(DshCredentialsRestore, AReplacedKeyCommentsAndTagsAreConflicts) {
  const std::string before = "version: 1\nrefs:\n  OLD: sk-old\n";
  const std::string applied = connected_credentials(before);
  // The first text holds a key that the connection did not write, and the second no longer holds
  // any, so there is nothing of the connection's to take out. The others have a comment, an anchor
  // with its alias, or another version number.
  for (const std::string& current :
       {std::string("version: 1\nrefs:\n  OLD: sk-old\n  TAVRO_DSH_API_KEY: sk-users-own\n"),
        std::string("version: 1\nrefs:\n  OLD: sk-old\n"), applied + "# note\n",
        std::string("version: 1\nrefs:\n  OLD: &k sk-old\n  TAVRO_DSH_API_KEY: sk-dsh-live\n  B: *k\n"),
        std::string("version: 2\nrefs:\n  TAVRO_DSH_API_KEY: sk-dsh-live\n")}) {
    EXPECT_EQ(answer_of(credentials_restore(before, current)), "error: " + kCredentialsConflict) << current;
  }
  // The current text is exactly the applied one, so the error can come only from the backup, and
  // it keeps its own message instead of becoming a conflict.
  EXPECT_EQ(answer_of(check_dsh_credentials_restore(std::string("version: 3\n"), applied, sha256_hex(applied))),
            "error: invalid_config: Open DeepSeek Harness to migrate the credential file before connecting");
}

// Through the program's own operations: connected, edited by the agent and the
// user, then restored.
TEST(DshRestore, ARestoreKeepsTheUsersEditsOfEveryFileAndPutsBackOnlyTheConnection) {
  DshHome dsh;
  write_file(dsh.profile("web"), kBackupProfile);
  const std::string shell = "- id: shell\n  config:\n    timeout: 30\n";
  write_file(dsh.profile("headless"), shell);
  const std::string backup_id = dsh.apply(dsh.preview());
  ASSERT_FALSE(backup_id.empty());

  // No desktop patch was written above, so reading it here relies on the apply having created it.
  // All three are edited, which makes each restore a merge.
  for (const char* profile : {"web", "desktop", "headless"}) {
    write_file(dsh.profile(profile), read_file(dsh.profile(profile)) + kUserEntry);
  }
  std::string credentials = read_file(dsh.credentials());
  credentials.replace(credentials.find("records: {}"), 11, "records:\n  r1: saved");
  write_file(dsh.credentials(), credentials);

  auto restored = dsh.restore(backup_id);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(restored->at("restored"), true);
  EXPECT_EQ(read_file(dsh.profile("web")), kBackupProfile + kUserEntry);
  EXPECT_EQ(read_file(dsh.profile("desktop")), kUserEntry);
  EXPECT_EQ(read_file(dsh.profile("headless")), shell + kUserEntry);
  // There was no credential file before, yet it stays because the agent saved a record in it. Only
  // the key is gone, and refs is left as an empty map.
  EXPECT_EQ(read_file(dsh.credentials()), "version: 1\nrefs: {}\nrecords:\n  r1: saved\n");
  for (const char* profile : {"web", "desktop", "headless"}) {
    EXPECT_FALSE(std::filesystem::exists(dsh_lock_file_path(dsh.profile(profile))));
  }
}

TEST(DshRestore, AChangedManagedEntryIsAConflictOfferedForReviewAndTouchesNothing) {
  DshHome dsh;
  write_file(dsh.profile("web"), kBackupProfile);
  const std::string backup_id = dsh.apply(dsh.preview());
  std::string web = read_file(dsh.profile("web"));
  // The edit lies inside the managed provider, which the merge may not overwrite. 18 is the length
  // of "displayName: Tavro".
  web.replace(web.find("displayName: Tavro"), 18, "displayName: Mine");
  write_file(dsh.profile("web"), web);
  // Read after the apply, so this text holds the connection's key. Comparing it at the end shows
  // that a conflict in one file also keeps the others from being restored.
  const std::string credentials = read_file(dsh.credentials());

  auto refused = dsh.restore(backup_id);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kProfileConflict);

  auto opened = engine::open_backup(backup_id, dsh.data_dir(), dsh.program().context.roots);
  ASSERT_TRUE(opened) << opened.error();
  auto reviewed = engine::prepare_restore(dsh.program().context, opened->directory, opened->manifest,
                                          engine::RestoreReview{true, std::nullopt});
  ASSERT_TRUE(reviewed) << reviewed.error();
  // get_if gives null when the variant holds another alternative, so the pointer is asserted
  // before it is used.
  const auto* conflict = std::get_if<engine::RestoreConflict>(&*reviewed);
  ASSERT_NE(conflict, nullptr);
  // The connection wrote other files as well, but only the edited one is listed, by its path
  // relative to the home.
  EXPECT_EQ(conflict->files, std::vector<std::string>{"profiles/web/cordis.patch.yml"});
  EXPECT_EQ(read_file(dsh.profile("web")), web);
  EXPECT_EQ(read_file(dsh.credentials()), credentials);
}

}  // namespace
}  // namespace tavro::agents::dsh
