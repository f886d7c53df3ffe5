/*
 * Turns the bytes of models.json into a JSON document, merges the connection's entries into it and
 * turns it back into text. Parsing yields only an object or an array, and the list lookup and the
 * merge build on that. The merge sorts the existing entries into kept and carried ones, then
 * appends one managed entry per requested id. The entry tests at the end decide by the mark, the
 * gateway URL and the id whose entry it is and whether it is usable. No state is held between
 * calls.
 */
#include "agents/workbuddy/workbuddy_models.h"

#include <algorithm>
#include <map>

#include "core/local_error.h"
#include "core/unicode.h"

namespace tavro::agents::workbuddy {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string invalid_config(std::string_view message) { return local_error("invalid_config", message); }

bool is_string_equal(const Json& object, std::string_view key, std::string_view expected) {
  const auto found = object.find(std::string(key));
  return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

bool is_nonblank_string(const Json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  return found != object.end() && found->is_string() && !unicode::is_blank(found->get_ref<const std::string&>());
}

bool contains(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The comparison is exact and skips elements that are not strings, so " a " in the list does not
// count as "a".
bool lists_string(const Json& array, std::string_view id) {
  return std::any_of(array.begin(), array.end(), [id](const Json& element) {
    return element.is_string() && element.get_ref<const std::string&>() == id;
  });
}

// The carried keys are laid down first and the six fixed ones written over them, so an old URL,
// key or mark cannot survive in the new entry.
Json managed_entry(Json carried, const std::string& id, std::string_view api_key, const WorkBuddyOwner& owner) {
  carried["id"] = id;
  carried["name"] = kEntryName;
  carried["vendor"] = kEntryName;
  carried["url"] = owner.chat_url;
  carried["apiKey"] = api_key;
  carried[std::string(kMarkKey)] = owner.identifier;
  return carried;
}

// Drops the ids that the connection no longer covers and adds the requested ones;
// an absent, non-array or empty list is the user's choice not to filter, and stays.
void update_available_models(Json& document, const std::vector<std::string>& ids,
                             const std::vector<std::string>& stale) {
  const auto available = document.find("availableModels");
  if (available == document.end() || !available->is_array() || available->empty()) return;
  Json kept = Json::array();
  for (auto& element : *available) {
    if (element.is_string() && contains(stale, element.get_ref<const std::string&>())) continue;
    kept.push_back(std::move(element));
  }
  for (const auto& id : ids) {
    // Looking in `kept` rather than in the old list also stops an id requested twice from being
    // added twice. With ["a", "b"], stale "b" and requested "a" and "c", the result is ["a", "c"].
    if (!lists_string(kept, id)) kept.push_back(id);
  }
  *available = std::move(kept);
}

}  // namespace

WorkBuddyOwner workbuddy_owner(std::string_view gateway_origin, std::string_view identifier) {
  return WorkBuddyOwner{std::string(identifier), std::string(gateway_origin) + std::string(kChatCompletionsPath)};
}

std::filesystem::path models_path(const std::filesystem::path& home) { return home / kModelsFileName; }

Result<Json> parse_workbuddy_models(const std::optional<std::string>& bytes) {
  if (!bytes) return Json::object();
  if (!unicode::is_valid_utf8(*bytes)) return fail(invalid_config("WorkBuddy models.json must use UTF-8"));
  std::string_view text = *bytes;
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  text = unicode::trim(text);
  if (text.empty()) return Json::object();
  const std::string invalid_json = invalid_config("WorkBuddy models.json contains invalid JSON");
  // A mark after the white space is no JSON, although the parser would pass over one.
  if (text.starts_with(kByteOrderMark)) return fail(invalid_json);
  auto parsed = parse_json(text, {.keep_number_text = true});
  if (!parsed) return fail(invalid_json);
  if (parsed->is_null()) return Json::object();
  if (!parsed->is_object() && !parsed->is_array()) {
    return fail(invalid_config("WorkBuddy models.json must be an object or array"));
  }
  return std::move(*parsed);
}

// The pointer leads into `document`, so it is valid only as long as the document lives and its
// list is not replaced. A null pointer is a success and means that there is no list, which callers
// must test before using it.
Result<const Json*> workbuddy_model_list(const Json& document) {
  if (document.is_array()) return &document;
  const auto models = document.find("models");
  if (models == document.end() || models->is_null()) return static_cast<const Json*>(nullptr);
  if (!models->is_array()) return fail(invalid_config("WorkBuddy models must be an array"));
  return &*models;
}

Status merge_workbuddy_models(Json& document, const std::vector<std::string>& ids, std::string_view api_key,
                              const WorkBuddyOwner& owner) {
  TAVRO_ASSIGN(const Json* list, workbuddy_model_list(document));
  Json kept = Json::array();
  std::map<std::string, Json, std::less<>> carried;
  if (list != nullptr) {
    for (const Json& element : *list) {
      const std::optional<std::string_view> id = trimmed_entry_id(element);
      if (is_marked_entry(element, owner)) {
        // A marked entry is taken out of the list in any case. With an id it is remembered whole,
        // so that a renewed connection keeps its extra keys; without a string id there is nothing
        // to match it to later, and it is dropped.
        if (id) carried[std::string(*id)] = element;
        continue;
      }
      if (id && contains(ids, *id)) {
        // An entry that is already carried for this id stays, and only the capability keys are
        // laid over it. If a marked "m" with contextWindow 1000 is followed by the user's "m" with
        // 2000, the new entry gets 2000 and the marked entry's other keys.
        Json& carry = carried.try_emplace(std::string(*id), Json::object()).first->second;
        for (const std::string_view key : kCapabilityKeys) {
          const auto value = element.find(std::string(key));
          if (value != element.end()) carry[std::string(key)] = *value;
        }
        continue;
      }
      kept.push_back(element);
    }
  }

  // The user's entries are carried only for requested ids, so an id found here and not requested
  // comes from a marked entry of an earlier connection. Ids that the user alone added to
  // `availableModels` are therefore not removed.
  std::vector<std::string> stale;
  for (const auto& [id, entry] : carried) {
    if (!contains(ids, id)) stale.push_back(id);
  }
  for (const std::string& id : ids) {
    const auto carry = carried.find(id);
    kept.push_back(managed_entry(carry == carried.end() ? Json::object() : carry->second, id, api_key, owner));
  }

  // A document that is a bare array has no place for `availableModels`, so the merge ends with the
  // list. The old list was copied element by element before this point, as the assignment destroys
  // what `list` points to.
  if (document.is_array()) {
    document = std::move(kept);
    return {};
  }
  document["models"] = std::move(kept);
  update_available_models(document, ids, stale);
  return {};
}

Result<std::string> workbuddy_models_text(const Json& document) {
  auto text = to_pretty_json(document);
  if (!text) return fail(invalid_config("Could not serialize WorkBuddy models.json"));
  text->push_back('\n');
  return std::move(*text);
}

// The view points into the entry's own string and must be copied if it is to outlive the entry. An
// id of white space gives an empty view, not nothing.
std::optional<std::string_view> trimmed_entry_id(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto id = entry.find("id");
  if (id == entry.end() || !id->is_string()) return std::nullopt;
  return unicode::trim(id->get_ref<const std::string&>());
}

bool is_marked_entry(const Json& entry, const WorkBuddyOwner& owner) {
  return entry.is_object() && is_string_equal(entry, kMarkKey, owner.identifier);
}

bool is_managed_workbuddy_entry(const Json& entry, const WorkBuddyOwner& owner) {
  if (!entry.is_object() || !is_string_equal(entry, "url", owner.chat_url)) return false;
  // The second form recognises an entry whose mark was taken away; vendor and name must both
  // match. The gateway URL is required in either case, so a marked entry that was pointed
  // elsewhere does not count as managed.
  return is_marked_entry(entry, owner) ||
         (is_string_equal(entry, "vendor", kEntryName) && is_string_equal(entry, "name", kEntryName));
}

bool is_configured_entry(const Json& entry, const Json& document, const WorkBuddyOwner& owner) {
  const std::optional<std::string_view> id = trimmed_entry_id(entry);
  if (!id || id->empty()) return false;
  if (document.is_object()) {
    const auto available = document.find("availableModels");
    // Only a non-empty array filters; with an absent or empty one each id passes.
    if (available != document.end() && available->is_array() && !available->empty() && !lists_string(*available, *id)) {
      return false;
    }
  }
  return is_string_equal(entry, "url", owner.chat_url) && is_nonblank_string(entry, "apiKey");
}

}  // namespace tavro::agents::workbuddy
