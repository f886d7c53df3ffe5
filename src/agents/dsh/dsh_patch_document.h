// Reading a DeepSeek Harness patch (a profile patch or the home-level patch):
// one YAML document whose value is a sequence of entries, and the look-ups of
// entries by `id` that every edit and check starts from.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/yaml/yaml_value.h"

namespace tavro::agents::dsh {

inline constexpr std::string_view kProfileDescription = "DeepSeek Harness profile";
inline constexpr std::string_view kCredentialsDescription = "DeepSeek Harness credential file";

// Exactly one YAML document (an empty text, or one of comments only, is null);
// leading U+FEFF characters are skipped. `description` names the file in the
// error: "invalid_config: Invalid <description> YAML at line L, column C".
Result<yaml::Value> parse_dsh_yaml(std::string_view text, std::string_view description);

// A parsed patch: its entries in document order and the text they came from.
struct DshPatchDocument {
  yaml::Sequence items;
  std::string_view text;  // borrowed: edits are spliced into it
};

// The patch's entries; a null document has none. Any other top-level value than
// a sequence (a tagged sequence included) is refused.
Result<DshPatchDocument> dsh_profile_sequence(std::string_view text);

// The index of the entry whose `id` is the string `id`; nothing when there is
// none. A second such entry is refused ("dsh_config_conflict: Duplicate <id> patch").
Result<std::optional<std::size_t>> find_unique_entry(const yaml::Sequence& items, std::string_view id);
// The same look-up, answering the entry itself (nullptr when there is none).
Result<const yaml::Value*> find_dsh_entry_by_id(const yaml::Sequence& items, std::string_view id);

// Refuses a patch in which a provider plugin specification of some entry's
// `insert` list already routes the provider `tavro`.
Status check_route_not_in_plugin(const yaml::Sequence& items);

// The current `providers.tavro` value of the `llm-pi-ai` entry (nullptr when
// there is no entry, no providers or no tavro), after the route check.
Result<const yaml::Value*> find_dsh_tavro_provider(const yaml::Sequence& items);

// True when the profile turns off the native credential store or the
// `llm-pi-ai` plugin (the `credentials` entry is looked at first).
Result<bool> dsh_profile_disabled(const yaml::Sequence& items);

}  // namespace tavro::agents::dsh
