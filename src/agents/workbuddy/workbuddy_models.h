// WorkBuddy keeps its chat models in one JSON file, models.json: either an array
// of model entries, or an object whose `models` is that array (beside an optional
// `availableModels` list of ids and the user's other settings). A connection adds
// one entry per selected gateway model, marked with the application identifier,
// and leaves the user's own entries where they were. The file is always written
// whole, in the pretty JSON form with keys sorted and one final line feed.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace tavro::agents::workbuddy {

inline constexpr std::string_view kModelsFileName = "models.json";
inline constexpr std::string_view kEntryName = "Tavro";
inline constexpr std::string_view kMarkKey = "tavroConnectProviderId";
inline constexpr std::string_view kChatCompletionsPath = "/v1/chat/completions";
// The keys of an entry that describe what the model can do: a user's values of
// them survive a connection, and changing them never blocks a disconnect.
inline constexpr std::array<std::string_view, 5> kCapabilityKeys = {
    "contextWindow", "maxInputTokens", "maxOutputTokens", "supportsImages", "supportsToolCall"};
// The written file, final line feed included, is at most 4 MiB.
inline constexpr std::size_t kMaxModelsTextBytes = 4 * 1024 * 1024;

// Who owns an entry and where it points: the program writes these two values into
// every entry it manages.
struct WorkBuddyOwner {
  std::string identifier;  // the application identifier, the entries' ownership mark
  std::string chat_url;    // the gateway origin followed by /v1/chat/completions
};

WorkBuddyOwner workbuddy_owner(std::string_view gateway_origin, std::string_view identifier);

// models.json in the home.
std::filesystem::path models_path(const std::filesystem::path& home);

// The document (an object or an array) in the file's bytes, or nothing when the
// file is missing. Byte-order marks at the start and white space around the text
// are ignored; an empty text and null read as an empty object. Of a key given
// twice the last value counts; nesting deeper than 128 levels is invalid JSON.
Result<Json> parse_workbuddy_models(const std::optional<std::string>& bytes);

// The document's model list; nothing when an object has no `models` or a null
// one. "invalid_config: WorkBuddy models must be an array" for any other type.
Result<const Json*> workbuddy_model_list(const Json& document);

// Replaces the entries of earlier connections and the user's entries of the
// requested models by one managed entry per requested id (in request order, after
// the user's kept entries), carrying the capability keys of the user's entries
// and every key of the earlier managed ones; a non-empty `availableModels` loses
// the ids no longer connected and gains the requested ones.
Status merge_workbuddy_models(Json& document, const std::vector<std::string>& ids, std::string_view api_key,
                              const WorkBuddyOwner& owner);

// The text the program writes: the pretty JSON form and one line feed.
Result<std::string> workbuddy_models_text(const Json& document);

// The entry's `id` trimmed of white space, when it is a string.
std::optional<std::string_view> trimmed_entry_id(const Json& entry);

// The entry carries the program's mark.
bool is_marked_entry(const Json& entry, const WorkBuddyOwner& owner);
// The entry routes to the gateway and is the program's: marked, or named Tavro
// by Tavro.
bool is_managed_workbuddy_entry(const Json& entry, const WorkBuddyOwner& owner);
// The entry is a usable gateway model of the document: an id (listed in a
// non-empty `availableModels` array when the document has one), the gateway URL
// and a key.
bool is_configured_entry(const Json& entry, const Json& document, const WorkBuddyOwner& owner);

}  // namespace tavro::agents::workbuddy
