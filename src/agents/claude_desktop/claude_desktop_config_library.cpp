#include "agents/claude_desktop/claude_desktop_config_library.h"

#include <algorithm>

#include "agents/json_config.h"
#include "core/local_error.h"
#include "formats/agent_home.h"

namespace tavro::agents::claude_desktop {
std::filesystem::path claude_library_dir(const std::filesystem::path& home) { return home / kClaudeLibraryDirName; }

std::filesystem::path claude_library_index_path(const std::filesystem::path& home) {
  return claude_library_dir(home) / kClaudeLibraryIndexName;
}

std::filesystem::path claude_profile_path(const std::filesystem::path& home, std::string_view profile_id) {
  return claude_library_dir(home) / (std::string(profile_id) + ".json");
}

bool names_claude_product(const Json& entry) {
  if (!entry.is_object()) return false;
  const auto name = entry.find("name");
  return name != entry.end() && name->is_string() && name->get_ref<const std::string&>() == kClaudeProductEntryName;
}

bool is_claude_profile_id(std::string_view text) {
  return text.size() == 36 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
         });
}

Status upsert_claude_library_entry(Json& index, const std::string& profile_id) {
  if (!index.is_object()) return fail(local_error("invalid_config", "Claude metadata must be an object"));
  index["appliedId"] = profile_id;
  Json& entries = index.emplace("entries", Json::array()).first.value();
  if (!entries.is_array()) return fail(local_error("invalid_config", "Claude profile entries must be an array"));
  Json kept = Json::array();
  for (auto& entry : entries) {
    if (!names_claude_product(entry)) kept.push_back(std::move(entry));
  }
  kept.push_back(Json{{"id", profile_id}, {"name", kClaudeProductEntryName}});
  entries = std::move(kept);
  return {};
}

Result<std::optional<Json>> read_claude_config_library(const std::filesystem::path& home) {
  TAVRO_ASSIGN(const std::filesystem::path library, formats::validate_data_dir_path(claude_library_dir(home)));
  TAVRO_ASSIGN(const std::optional<Json> index, read_json_config(library / kClaudeLibraryIndexName));
  if (!index || !index->is_object()) return std::optional<Json>();
  const auto applied = index->find("appliedId");
  if (applied == index->end() || !applied->is_string()) return std::optional<Json>();
  const std::string& id = applied->get_ref<const std::string&>();
  if (!is_claude_profile_id(id)) return std::optional<Json>();
  return read_json_config(library / (id + ".json"));
}

}  // namespace tavro::agents::claude_desktop
