/*
 * Turns patch text into a sequence of entries and answers questions about it with indexes and
 * pointers into that sequence. Look-ups by id all pass through one uniqueness check, so a doubled
 * id surfaces as a conflict wherever it is searched for. Absence is a success with an empty
 * answer, while an ambiguous or misshapen patch is an error. The sequence must outlive the
 * pointers handed out, and the text must outlive the document.
 */
#include "agents/dsh/dsh_patch_document.h"

#include "agents/dsh/dsh_model.h"
#include "agents/dsh/dsh_patch_lines.h"
#include "agents/dsh/dsh_values.h"
#include "core/local_error.h"
#include "formats/yaml/yaml_reader.h"

namespace tavro::agents::dsh {
namespace {

bool has_id(const yaml::Value& entry, std::string_view id) {
  const std::string* text = string_of(value_at(entry, "id"));
  return text != nullptr && *text == id;
}

// Both parts must match: the same plugin serving another provider, or another plugin serving
// `tavro`, is no conflict.
bool routes_tavro(const yaml::Value& specification) {
  const std::string* name = string_of(value_at(specification, "name"));
  const std::string* provider = string_of(value_at(value_at(specification, "config"), "provider"));
  return name != nullptr && *name == kProviderPluginName && provider != nullptr && *provider == kProviderName;
}

}  // namespace

Result<yaml::Value> parse_dsh_yaml(std::string_view text, std::string_view description) {
  // The reader gets the text without its leading marks, so a column on the first line is counted
  // from behind them.
  auto value = yaml::read(skip_byte_order_marks(text));
  if (value) return std::move(value).value();
  std::string message = "Invalid " + std::string(description) + " YAML";
  const yaml::ReadError& error = value.error();
  if (error.line > 0) {
    message += " at line " + std::to_string(error.line) + ", column " + std::to_string(error.column);
  }
  return fail(local_error("invalid_config", message));
}

Result<DshPatchDocument> dsh_profile_sequence(std::string_view text) {
  TAVRO_ASSIGN(yaml::Value value, parse_dsh_yaml(text, kProfileDescription));
  if (value.is_null()) return DshPatchDocument{{}, text};
  yaml::Sequence* items = value.as_sequence();
  if (items == nullptr) {
    return fail(local_error("invalid_config", "DeepSeek Harness profile must contain a YAML sequence"));
  }
  // The text is kept as passed in, leading marks included, so offsets for splicing must be counted
  // from its very first byte.
  return DshPatchDocument{std::move(*items), text};
}

Result<std::optional<std::size_t>> find_unique_entry(const yaml::Sequence& items, std::string_view id) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!has_id(items[i], id)) continue;
    // The search goes on after a hit just to find a second one: with the ids a, b, a, looking for
    // a finds index 0 and fails at index 2.
    if (found) return fail(local_error("dsh_config_conflict", "Duplicate " + std::string(id) + " patch"));
    found = i;
  }
  return found;
}

Result<const yaml::Value*> find_dsh_entry_by_id(const yaml::Sequence& items, std::string_view id) {
  TAVRO_ASSIGN(const std::optional<std::size_t> index, find_unique_entry(items, id));
  if (!index) return nullptr;
  return &items[*index];
}

Status check_route_not_in_plugin(const yaml::Sequence& items) {
  for (const auto& item : items) {
    const yaml::Sequence* inserted = sequence_of(value_at(item, "insert"));
    if (inserted == nullptr) continue;
    for (const auto& specification : *inserted) {
      if (routes_tavro(specification)) {
        return fail(local_error("dsh_config_conflict",
                                "DeepSeek Harness already defines the tavro route in a provider plugin"));
      }
    }
  }
  return {};
}

Result<const yaml::Value*> find_dsh_tavro_provider(const yaml::Sequence& items) {
  // Checked before the search, so that a conflicting plugin is reported even in a patch without an
  // `llm-pi-ai` entry.
  TAVRO_TRY(check_route_not_in_plugin(items));
  TAVRO_ASSIGN(const yaml::Value* entry, find_dsh_entry_by_id(items, kLlmPluginId));
  if (entry == nullptr) return nullptr;
  TAVRO_ASSIGN(const yaml::Mapping* providers, dsh_providers_mapping(*entry));
  if (providers == nullptr) return nullptr;
  return providers->get(kProviderName);
}

Result<bool> dsh_profile_disabled(const yaml::Sequence& items) {
  TAVRO_ASSIGN(const yaml::Value* credentials, find_dsh_entry_by_id(items, kCredentialsEntryId));
  // A disabled `credentials` entry settles the answer here, and a duplicate `llm-pi-ai` entry is
  // then not looked for.
  if (credentials != nullptr && yaml_disabled_flag(*credentials)) return true;
  TAVRO_ASSIGN(const yaml::Value* plugin, find_dsh_entry_by_id(items, kLlmPluginId));
  return plugin != nullptr && yaml_disabled_flag(*plugin);
}

}  // namespace tavro::agents::dsh
