/*
 * Works out what models.json should hold after a disconnect by a three-way comparison of the file
 * before the connection, the text the apply wrote and the file now. The target step verifies the
 * backup copy and passes it on; the restore then obtains the applied text, checks the connection's
 * entries for foreign edits, and takes out first the entries and then the changes of
 * `availableModels`. Whenever the outcome equals the earlier document, the backup copy is chosen
 * over a newly written text. All changes are made on a parsed copy, and the caller receives only
 * an outcome or an error.
 */
#include "agents/workbuddy/workbuddy_restore.h"

#include <algorithm>
#include <set>
#include <vector>

#include "agents/agent_ids.h"
#include "core/ids.h"
#include "core/local_error.h"
#include "core/path_components.h"
#include "engine/atomic_write.h"
#include "engine/config_read.h"

namespace tavro::agents::workbuddy {
namespace {

using engine::MergeOutcome;

Result<MergeOutcome> conflict() { return fail(std::string(kRestoreConflict)); }

// The model list as an array, an absent or null one empty.
Result<Json> model_entries(const Json& document) {
  TAVRO_ASSIGN(const Json* list, workbuddy_model_list(document));
  return list == nullptr ? Json::array() : *list;
}

bool has_id(const Json& entry, std::string_view id) {
  const std::optional<std::string_view> trimmed = trimmed_entry_id(entry);
  return trimmed && *trimmed == id;
}

// Entries sharing an id are all returned, in list order, so that duplicates can be compared as a
// sequence.
std::vector<Json> entries_for(const Json& list, std::string_view id) {
  std::vector<Json> found;
  for (const Json& entry : list) {
    if (has_id(entry, id)) found.push_back(entry);
  }
  return found;
}

// The ids of the entries that carry the program's mark in either list.
std::set<std::string, std::less<>> managed_ids(const Json& previous_list, const Json& applied_list,
                                               const WorkBuddyOwner& owner) {
  std::set<std::string, std::less<>> ids;
  // The earlier list counts too: a marked entry of a previous connection that this one dropped
  // appears only there, and must be known as managed to be put back.
  for (const Json* list : {&previous_list, &applied_list}) {
    for (const Json& entry : *list) {
      const std::optional<std::string_view> id = trimmed_entry_id(entry);
      if (id && is_marked_entry(entry, owner)) ids.emplace(*id);
    }
  }
  return ids;
}

// The user may change the capability values of the connection's entry, or take
// away its mark; nothing else.
bool only_capabilities_or_mark_changed(const Json& current, const Json& applied, const WorkBuddyOwner& owner) {
  if (current == applied) return true;
  if (!current.is_object() || !applied.is_object()) return false;
  Json current_copy = current;
  Json applied_copy = applied;
  const std::string mark(kMarkKey);
  // A missing mark is filled in on the copy, so its removal does not show as a difference. A mark
  // with another value is left alone and makes the comparison fail.
  if (!current_copy.contains(mark) && is_marked_entry(applied, owner)) current_copy[mark] = applied.at(mark);
  // The keys are erased on both sides, so adding, changing or removing one passes: contextWindow
  // going from 1000 to 2000 is accepted, while a changed apiKey still differs.
  for (const std::string_view key : kCapabilityKeys) {
    current_copy.erase(std::string(key));
    applied_copy.erase(std::string(key));
  }
  return current_copy == applied_copy;
}

bool entries_pass(const Json& previous_list, const Json& applied_list, const Json& current_list, std::string_view id,
                  const WorkBuddyOwner& owner) {
  const std::vector<Json> current = entries_for(current_list, id);
  // Entries that already stand as they did before the connection need no undoing. This also covers
  // a model that was new with the connection and that the user has deleted: both sides are empty.
  if (current == entries_for(previous_list, id)) return true;
  const std::vector<Json> applied = entries_for(applied_list, id);
  // Entries are paired by position, which needs equal counts. If the user had an entry "m" before
  // the connection and has now deleted the connected one, the counts are 0 and 1 and the restore
  // is a conflict.
  if (current.size() != applied.size()) return false;
  for (std::size_t i = 0; i < current.size(); ++i) {
    if (!only_capabilities_or_mark_changed(current[i], applied[i], owner)) return false;
  }
  return true;
}

// C's entries without the managed ones, P's entries of those ids back at their
// indexes in P.
Json rebuilt_list(const Json& previous_list, const Json& current_list,
                  const std::set<std::string, std::less<>>& managed) {
  const auto is_managed = [&managed](const Json& entry) {
    const std::optional<std::string_view> id = trimmed_entry_id(entry);
    return id && managed.contains(*id);
  };
  Json list = Json::array();
  for (const Json& entry : current_list) {
    if (!is_managed(entry)) list.push_back(entry);
  }
  // Going up through the indexes lets each insertion count on the ones before it. With [a, m, b]
  // before and [a, b, x, m] now, where m is managed, the list starts as [a, b, x] and becomes [a,
  // m, b, x]. An index past the end is cut to the end, since the user may have deleted entries.
  for (std::size_t index = 0; index < previous_list.size(); ++index) {
    const Json& entry = previous_list[index];
    if (!is_managed(entry)) continue;
    const std::size_t at = std::min(index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), entry);
  }
  return list;
}

void write_list_back(const Json& previous, Json list, Json& current) {
  if (current.is_array()) {
    current = std::move(list);
    return;
  }
  if (!list.empty()) {
    current["models"] = std::move(list);
    return;
  }
  // An empty list goes back to the form it had before the connection: no key, null or an empty
  // array. Without this, a file that never had `models` would keep an empty one and not compare
  // equal to the earlier document.
  const auto previous_models = previous.is_object() ? previous.find("models") : previous.end();
  if (!previous.is_object() || previous_models == previous.end()) {
    current.erase("models");
  } else if (previous_models->is_null()) {
    current["models"] = nullptr;
  } else {
    current["models"] = Json::array();
  }
}

const Json* available_models(const Json& document) {
  if (!document.is_object()) return nullptr;
  const auto found = document.find("availableModels");
  return found == document.end() ? nullptr : &*found;
}

// Whole JSON values are compared, so elements that are not strings are handled as well.
bool occurs_in(const Json& array, const Json& element) {
  return std::find(array.begin(), array.end(), element) != array.end();
}

// The applied snapshot rebuilt from P and the program's entries in C: the first
// pass takes the marked ones only, the second every program entry. Nothing when
// neither gives the text that the apply wrote.
Result<std::optional<std::string>> rebuild_applied(const Json& previous, const Json& current,
                                                   const std::string& expected_hash, const WorkBuddyOwner& owner) {
  TAVRO_ASSIGN(const Json current_list, model_entries(current));
  // The marked entries alone are tried first, so that an entry the user named like the program's
  // does not disturb the result. The second pass helps when a mark was removed.
  for (const bool marked_only : {true, false}) {
    std::vector<const Json*> chosen;
    for (const Json& entry : current_list) {
      if (is_managed_workbuddy_entry(entry, owner) && (!marked_only || is_marked_entry(entry, owner))) {
        chosen.push_back(&entry);
      }
    }
    if (chosen.empty()) continue;
    // The merge writes the same key into each managed entry, so the first one's key serves for
    // all.
    const auto key = chosen.front()->find("apiKey");
    if (key == chosen.front()->end() || !key->is_string()) continue;
    std::vector<std::string> ids;
    for (const Json* entry : chosen) {
      if (const std::optional<std::string_view> id = trimmed_entry_id(*entry)) ids.emplace_back(*id);
    }
    // Only the ids and the key come from the current file; capability values come from the earlier
    // document, as they did in the apply. The user's later capability edits therefore do not spoil
    // the rebuilt text, but reordered entries do, because the ids are merged in their current
    // order.
    Json merged = previous;
    TAVRO_TRY(merge_workbuddy_models(merged, ids, key->get_ref<const std::string&>(), owner));
    TAVRO_ASSIGN(std::string text, workbuddy_models_text(merged));
    // The hash decides: a wrong choice of entries gives another text and is discarded.
    if (sha256_hex(text) == expected_hash) return std::optional<std::string>(std::move(text));
  }
  return std::optional<std::string>();
}

// The exact text that the apply wrote, from the backup directory, or rebuilt and
// stored there when the backup lacks it.
Result<std::string> applied_content(const std::filesystem::path& backup_dir, const Json& previous, const Json& current,
                                    const std::string& expected_hash, const WorkBuddyOwner& owner) {
  const std::filesystem::path path = backup_dir / kWorkBuddyAppliedName;
  TAVRO_ASSIGN(std::optional<std::string> stored, read_config_file(path));
  if (stored) {
    // A stored snapshot that does not match is an error and is not rebuilt over.
    if (sha256_hex(*stored) != expected_hash) {
      return fail(local_error("backup_corrupt", "WorkBuddy applied snapshot hash mismatch"));
    }
    return std::move(*stored);
  }
  TAVRO_ASSIGN(std::optional<std::string> rebuilt, rebuild_applied(previous, current, expected_hash, owner));
  if (!rebuilt) return fail(std::string(kRestoreConflict));
  // Only a text whose hash matched gets here. Once stored, it serves a later restore even if the
  // entries it was rebuilt from are gone.
  TAVRO_TRY(write_file_atomic(path, *rebuilt));
  return std::move(*rebuilt);
}

// Caught before the merge, a wrong type in the current file becomes a restore conflict instead of
// the configuration error that the list lookup would return.
bool has_wrongly_typed_models(const Json& document) {
  if (!document.is_object()) return false;
  const auto models = document.find("models");
  return models != document.end() && !models->is_null() && !models->is_array();
}

Result<MergeOutcome> replacement(const Json& document) {
  TAVRO_ASSIGN(std::string text, workbuddy_models_text(document));
  return MergeOutcome::replace(std::move(text));
}

}  // namespace

Result<MergeOutcome> restore_workbuddy_models(const std::filesystem::path& backup_dir,
                                              const std::optional<std::string>& previous, const std::string& current,
                                              const std::string& expected_hash, const WorkBuddyOwner& owner) {
  TAVRO_ASSIGN(const Json before, parse_workbuddy_models(previous));
  auto parsed_now = parse_workbuddy_models(current);
  if (!parsed_now || has_wrongly_typed_models(*parsed_now)) return conflict();
  Json now = std::move(*parsed_now);
  // This comes before the applied text is fetched, so a file already back in its earlier state
  // needs no snapshot.
  if (now == before) return MergeOutcome::restore_backup_copy();

  TAVRO_ASSIGN(const std::string applied_text, applied_content(backup_dir, before, now, expected_hash, owner));
  TAVRO_ASSIGN(const Json applied, parse_workbuddy_models(applied_text));
  if (now == applied) return MergeOutcome::restore_backup_copy();

  // The entries go first because this step can find a conflict; the merge of `availableModels`
  // cannot fail.
  TAVRO_TRY(remove_workbuddy_models(before, applied, now, owner));
  merge_available_models(before, applied, now);
  if (now == before) return MergeOutcome::restore_backup_copy();
  // A missing file parses as an empty object, which an empty array does not equal. This covers a
  // file that the user turned into an array and that holds nothing once the connection's entries
  // are out.
  if (!previous && now.is_array() && now.empty()) return MergeOutcome::restore_backup_copy();
  return replacement(now);
}

Status remove_workbuddy_models(const Json& previous, const Json& applied, Json& current, const WorkBuddyOwner& owner) {
  TAVRO_ASSIGN(const Json previous_list, model_entries(previous));
  TAVRO_ASSIGN(const Json applied_list, model_entries(applied));
  TAVRO_ASSIGN(const Json current_list, model_entries(current));
  const std::set<std::string, std::less<>> managed = managed_ids(previous_list, applied_list, owner);
  // All ids are checked before anything is written back, so a conflict leaves `current` untouched.
  for (const std::string& id : managed) {
    if (!entries_pass(previous_list, applied_list, current_list, id, owner)) return fail(std::string(kRestoreConflict));
  }
  write_list_back(previous, rebuilt_list(previous_list, current_list, managed), current);
  return {};
}

void merge_available_models(const Json& previous, const Json& applied, Json& current) {
  const Json* before = available_models(previous);
  const Json* written = available_models(applied);
  // The connection did not change the list here, so whatever it holds now is the user's.
  if ((before == nullptr && written == nullptr) || (before != nullptr && written != nullptr && *before == *written)) {
    return;
  }
  const Json* now = available_models(current);
  if (before == nullptr || written == nullptr || now == nullptr || !before->is_array() || !written->is_array() ||
      !now->is_array()) {
    return;
  }
  Json& list = current["availableModels"];
  // The user left the list as the connection wrote it, so the earlier one returns whole, order and
  // duplicates included.
  if (list == *written) {
    list = *before;
    return;
  }
  // An emptied list means that the user no longer filters; putting ids back would switch the
  // filter on again.
  if (list.empty()) return;

  Json kept = Json::array();
  for (const Json& element : list) {
    // In the applied list but not in the earlier one means that the connection added the element.
    if (occurs_in(*written, element) && !occurs_in(*before, element)) continue;
    kept.push_back(element);
  }
  // Elements that the connection removed come back near their old index. With [a, old] before, [a,
  // new] applied and [a, new, x] now, `new` goes, leaving [a, x], and `old` returns at index 1:
  // [a, old, x].
  for (std::size_t index = 0; index < before->size(); ++index) {
    const Json& element = (*before)[index];
    if (occurs_in(*written, element) || occurs_in(kept, element)) continue;
    const std::size_t at = std::min(index, kept.size());
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), element);
  }
  list = std::move(kept);
}

bool is_workbuddy_models_target(const engine::ChangedTarget& target) {
  const engine::Manifest& manifest = target.manifest;
  return manifest.agent_id == std::optional<std::string>(std::string(kWorkBuddy)) && !target.entry.database &&
         same_path_components(target.entry.path, models_path(manifest.home));
}

Result<MergeOutcome> restore_workbuddy_target(const engine::ChangedTarget& target, const WorkBuddyOwner& owner) {
  // Without the hash of the written text, the applied snapshot could be neither checked nor
  // rebuilt.
  if (!target.entry.after_hash) return MergeOutcome::cannot_merge();
  std::optional<std::string> previous;
  // For a file that did not exist, `previous` stays empty, which the restore reads as no earlier
  // file.
  if (target.entry.existed) {
    TAVRO_ASSIGN(previous, engine::read_backup_copy(target.backup_dir, target.entry));
    // The copy is checked before it is used, because each later comparison rests on it.
    if (!previous || OptionalHash(sha256_hex(*previous)) != target.entry.before_hash) {
      return fail(local_error("backup_corrupt", "Backup hash mismatch"));
    }
  }
  return restore_workbuddy_models(target.backup_dir, previous, target.current_content, *target.entry.after_hash, owner);
}

}  // namespace tavro::agents::workbuddy
