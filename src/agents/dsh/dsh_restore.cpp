/*
 * Decides how a file changed after the connection goes back. Both checks take the managed value
 * now in the file, apply it to the backup again and compare the hash of that text with the hash
 * recorded at apply time; a match proves that the managed value is untouched, without needing the
 * applied text itself. Then the parsed documents are compared, and only if the user really changed
 * something is a merged text built. merge_dsh_changed_file picks the check for a file and turns
 * its answer into a merge outcome.
 */
#include "agents/dsh/dsh_restore.h"

#include <vector>

#include "agents/agent_ids.h"
#include "agents/dsh/dsh_credentials.h"
#include "agents/dsh/dsh_files.h"
#include "agents/dsh/dsh_model.h"
#include "agents/dsh/dsh_patch_document.h"
#include "agents/dsh/dsh_patch_lines.h"
#include "agents/dsh/dsh_patch_splice.h"
#include "agents/dsh/dsh_values.h"
#include "core/ids.h"
#include "core/local_error.h"
#include "core/path_components.h"
#include "formats/yaml/yaml_writer.h"

namespace tavro::agents::dsh {
namespace {

using Answer = Result<std::optional<std::string>>;

// As an answer this means success with no text of its own, so the backup copy goes back; from
// backup_content it means that there was no file before the connection.
const std::optional<std::string> kNothing;

std::string profile_conflict() { return local_error("restore_conflict", "Harness profile changed after connection"); }
std::string credentials_conflict() {
  return local_error("restore_conflict", "Harness credentials changed after connection");
}

// The document of a text the restore must be able to read, any failure being
// the given conflict.
Result<DshPatchDocument> current_profile(const std::string& text) {
  // The parser's own message is dropped, because a current text that cannot be read counts as a
  // change made after the connection.
  auto document = dsh_profile_sequence(text);
  if (!document) return fail(profile_conflict());
  return std::move(document).value();
}

// The text the apply wrote, rebuilt from the backup and the provider now in
// place: the provider in the backup's `llm-pi-ai`, and on the headless patch the
// credential store turned on when the backup had no `credentials` entry.
struct RebuiltProfile {
  std::string text;
  bool credentials_managed = false;
};

// Has to repeat the steps of connected_dsh_profile in the same order, provider first and
// credential store second. The result is compared by hash, so a difference of one byte between the
// two paths would turn every restore of such a patch into a conflict.
Result<RebuiltProfile> rebuild_applied_profile(const DshPatchDocument& backup, const yaml::Value& provider,
                                               bool headless) {
  auto upserted = upsert_dsh_provider(backup, provider);
  if (!upserted) return fail(profile_conflict());
  RebuiltProfile rebuilt{std::move(upserted).value(), false};
  if (!headless) return rebuilt;
  // The backup decides, not the current file: an entry the user had before the connection was not
  // added by it and must not be taken away by the restore.
  TAVRO_ASSIGN(const yaml::Value* credentials, find_dsh_entry_by_id(backup.items, kCredentialsEntryId));
  if (credentials != nullptr) return rebuilt;
  TAVRO_ASSIGN(const DshPatchDocument document, dsh_profile_sequence(rebuilt.text));
  const yaml::Value store = build_dsh_credentials_patch();
  TAVRO_ASSIGN(rebuilt.text, render_dsh_patch(document, kCredentialsEntryId, &store));
  rebuilt.credentials_managed = true;
  return rebuilt;
}

bool same_items(const yaml::Sequence& a, const yaml::Sequence& b) { return a == b; }

// Puts the backup's entry `id` back into the working text (or removes it when
// the backup had none), provided the user left that entry exactly as applied.
Status revert_entry(std::string& working, std::string_view id, const DshPatchDocument& backup,
                    const DshPatchDocument& current, const DshPatchDocument& rebuilt) {
  // The whole entry is compared, not just the managed part. If the user added a second provider to
  // llm-pi-ai, the entry differs from the rebuilt one and the restore ends in a conflict, even
  // though the managed provider is the same.
  auto now = find_dsh_entry_by_id(current.items, id);
  if (!now) return fail(profile_conflict());
  TAVRO_ASSIGN(const yaml::Value* applied, find_dsh_entry_by_id(rebuilt.items, id));
  const bool unchanged =
      (*now == nullptr && applied == nullptr) || (*now != nullptr && applied != nullptr && **now == *applied);
  if (!unchanged) return fail(profile_conflict());

  // Parsed on each call because an earlier call may have changed the working text, and the splice
  // needs offsets that fit it. The comparison above can go on using the unedited current document,
  // since each call handles a different id.
  auto document = dsh_profile_sequence(working);
  if (!document) return fail(profile_conflict());
  TAVRO_ASSIGN(const yaml::Value* before, find_dsh_entry_by_id(backup.items, id));
  const std::optional<yaml::Value> restored = before != nullptr ? std::optional<yaml::Value>(*before) : std::nullopt;
  // A null entry asks render_dsh_patch to remove the entry, which is right when the backup had
  // none.
  auto rendered = render_dsh_patch(*document, id, restored ? &*restored : nullptr);
  if (!rendered) return fail(profile_conflict());
  working = std::move(rendered).value();
  return {};
}

Result<std::string> text_or_conflict(std::string_view bytes, const std::string& conflict) {
  auto text = dsh_text_utf8(std::string(bytes));
  if (!text) return fail(conflict);
  return std::move(text).value();
}

// Undoes the connection's key in the current credential document: the backup's
// value again, or no key; an emptied `refs` takes the backup's form (null, no
// key at all, or an empty mapping).
Status revert_api_key(yaml::Value& current, const yaml::Value& backup) {
  yaml::Mapping* top = current.untagged().as_mapping();
  if (top == nullptr) return fail(credentials_conflict());
  yaml::Value* refs = top->get("refs");
  // Adding a missing refs lets the steps below handle one shape only; if it stays empty, the end
  // of the function gives it the backup's form again.
  if (refs == nullptr) refs = &top->set("refs", yaml::Value());
  yaml::Mapping* references = refs->untagged().ensure_mapping();
  // Reached when refs holds something that cannot become a mapping, for example a plain string.
  if (references == nullptr) return fail(credentials_conflict());

  if (const yaml::Value* before = value_at(value_at(backup, "refs"), kApiKeyRef)) {
    references->set(kApiKeyRef, *before);
  } else {
    references->remove(yaml::Value(kApiKeyRef));
  }
  // References the agent added since keep the mapping alive, so its form is left alone.
  if (!references->empty()) return {};

  // The form matters because the caller compares the whole document with the backup. If the backup
  // had a null refs and the key was the only reference, removing it leaves an empty mapping;
  // setting null makes the two equal, and the backup copy can be used. An empty mapping in the
  // backup needs no step.
  const yaml::Value* backup_refs = value_at(backup, "refs");
  if (backup_refs == nullptr) {
    top->remove(yaml::Value("refs"));
  } else if (backup_refs->untagged().is_null()) {
    *refs = yaml::Value();
  }
  return {};
}

bool is_profile_patch(const std::filesystem::path& target, const std::filesystem::path& home) {
  if (target.filename() != kPatchFileName) return false;
  // The file name alone is not enough: the target must also lie below the profiles directory. How
  // deep it lies is not tested.
  const auto below = path_below(target, home / kProfilesDirName);
  return below && !below->empty();
}

Result<std::optional<std::string>> backup_content(const engine::ChangedTarget& target) {
  if (!target.entry.existed) return kNothing;
  return engine::read_backup_copy(target.backup_dir, target.entry);
}

// Maps the three kinds of answer: a failure is passed on, no text restores the backup copy, and a
// text replaces the file.
Result<engine::MergeOutcome> outcome_of(Answer answer) {
  if (!answer) return std::move(answer).failure();
  if (!*answer) return engine::MergeOutcome::restore_backup_copy();
  return engine::MergeOutcome::replace(std::move(**answer));
}

}  // namespace

Answer check_dsh_profile_restore(const std::optional<std::string>& backup, std::string_view current,
                                 std::string_view applied_hash, bool headless, std::string_view gateway_origin) {
  // Trouble with the backup keeps its own error, whereas trouble with the current file is reported
  // as a conflict.
  TAVRO_ASSIGN(const std::string backup_text, dsh_text_utf8(backup));
  TAVRO_ASSIGN(const DshPatchDocument backup_document, dsh_profile_sequence(backup_text));
  TAVRO_ASSIGN(const std::string current_text, text_or_conflict(current, profile_conflict()));
  TAVRO_ASSIGN(const DshPatchDocument current_document, current_profile(current_text));

  auto provider = find_dsh_tavro_provider(current_document.items);
  if (!provider || *provider == nullptr || !is_managed_dsh_provider(**provider, gateway_origin)) {
    return fail(profile_conflict());
  }
  // The provider comes from the current file but all else from the backup, so edits to other
  // entries do not disturb the hash, while a changed provider does.
  TAVRO_ASSIGN(const RebuiltProfile rebuilt, rebuild_applied_profile(backup_document, **provider, headless));
  // The managed provider (or the credential store entry) is no longer what the
  // connection wrote.
  if (sha256_hex(rebuilt.text) != applied_hash) return fail(profile_conflict());
  // A merge rewrites entries with the program's writer, which would lose
  // comments and turn references into copies.
  if (contains_hash_mark(current_text) || reject_yaml_tags(current_text)) return fail(profile_conflict());

  TAVRO_ASSIGN(const DshPatchDocument rebuilt_document, dsh_profile_sequence(rebuilt.text));
  // Compares values, not bytes: a file that was merely laid out differently still means what was
  // applied, so the backup copy may go back.
  if (same_items(rebuilt_document.items, current_document.items)) return kNothing;

  std::vector<std::string_view> managed_ids{kLlmPluginId};
  // Without the flag a credentials entry that was in the backup is not managed, and the user's
  // later edits to it stay.
  if (rebuilt.credentials_managed) managed_ids.push_back(kCredentialsEntryId);
  std::string working = current_text;
  for (const std::string_view id : managed_ids) {
    TAVRO_TRY(revert_entry(working, id, backup_document, current_document, rebuilt_document));
  }
  TAVRO_ASSIGN(const DshPatchDocument merged, dsh_profile_sequence(working));
  // Prefers the backup copy when the merge means the same, as that brings back the original layout
  // and comments.
  if (same_items(merged.items, backup_document.items)) return kNothing;
  return std::optional<std::string>(std::move(working));
}

Answer check_dsh_credentials_restore(const std::optional<std::string>& backup, std::string_view current,
                                     std::string_view applied_hash) {
  TAVRO_ASSIGN(const std::string current_text, text_or_conflict(current, credentials_conflict()));
  auto parsed_current = parse_dsh_credentials(current_text);
  if (!parsed_current) return fail(credentials_conflict());
  yaml::Value current_document = std::move(parsed_current).value();

  TAVRO_ASSIGN(const std::string backup_text, dsh_text_utf8(backup));
  TAVRO_ASSIGN(const yaml::Value backup_document, parse_dsh_credentials(backup_text));

  // The stored key stands in for the one given at connection time, which is not passed in; the
  // hash test below shows whether it is still the same key.
  const std::string* key = dsh_stored_api_key(current_document);
  if (key == nullptr) return fail(credentials_conflict());
  TAVRO_ASSIGN(const std::string rebuilt, render_dsh_credentials(backup_text, backup_document, *key));
  if (sha256_hex(rebuilt) != applied_hash) return fail(credentials_conflict());
  // The answer below rewrites the whole file.
  if (reject_yaml_tags(current_text) || contains_hash_mark(current_text)) return fail(credentials_conflict());

  TAVRO_ASSIGN(const yaml::Value rebuilt_document, parse_dsh_credentials(rebuilt));
  // Must come before revert_api_key, which edits current_document in place.
  if (current_document == rebuilt_document) return kNothing;

  // If the backup had reference a, the connection added the key and the agent later added b, the
  // current file holds all three. Removing the key leaves a and b, which differs from the backup,
  // so that document is written out.
  TAVRO_TRY(revert_api_key(current_document, backup_document));
  if (current_document == backup_document) return kNothing;
  auto written = yaml::write(current_document);
  if (!written) return fail(credentials_conflict());
  return std::optional<std::string>(std::move(written).value());
}

std::optional<Result<engine::MergeOutcome>> merge_dsh_changed_file(const engine::ChangedTarget& target,
                                                                   std::string_view gateway_origin) {
  const engine::Manifest& manifest = target.manifest;
  // No value means that the file is not claimed, which differs from a claimed file whose result is
  // a failure. A manifest without an agent id is not claimed either.
  if (manifest.agent_id != std::optional<std::string>(kDeepSeekHarness)) return std::nullopt;
  const std::filesystem::path& path = target.entry.path;
  const bool credentials = same_path_components(path, credentials_path(manifest.home));
  if (!credentials && !is_profile_patch(path, manifest.home)) return std::nullopt;

  auto before = backup_content(target);
  if (!before) return Result<engine::MergeOutcome>(std::move(before).failure());
  const std::string applied_hash = target.entry.after_hash.value_or(std::string());
  if (credentials) {
    return outcome_of(check_dsh_credentials_restore(*before, target.current_content, applied_hash));
  }
  // Taken from the path, because only this profile may have gained a credentials entry. A wrong
  // value here would rebuild a different text and fail the hash test.
  const bool headless = same_path_components(path, profile_patch_path(manifest.home, kHeadlessProfile));
  return outcome_of(check_dsh_profile_restore(*before, target.current_content, applied_hash, headless, gateway_origin));
}

}  // namespace tavro::agents::dsh
