#include "agents/claude_desktop/claude_desktop_restore.h"

#include <algorithm>
#include <optional>
#include <string>

#include "agents/agent_ids.h"
#include "agents/claude_desktop/claude_desktop_config_library.h"
#include "core/ids.h"
#include "core/local_error.h"
#include "core/path_components.h"
#include "core/unicode.h"
#include "engine/connection_plan.h"
#include "engine/uuid_text.h"

namespace tavro::agents::claude_desktop {
namespace {

using engine::ChangedTarget;
using engine::MergeOutcome;

Result<MergeOutcome> cannot_merge() { return MergeOutcome::cannot_merge(); }

bool step_applies(const ChangedTarget& target) {
  const engine::Manifest& manifest = target.manifest;
  const std::string& state = target.entry.state;
  return manifest.kind == engine::kConnectionPlanKind && manifest.status == engine::backup_status::kCompleted &&
         manifest.agent_id && *manifest.agent_id == kClaudeDesktop && !target.entry.database &&
         (state.empty() || state == engine::entry_state::kApplied);
}

std::optional<Json> member(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(std::string(key));
  if (found == object.end()) return std::nullopt;
  return *found;
}

// A missing `id` (or an element that is no object) counts as null.
Json id_or_null(const Json& entry) { return member(entry, "id").value_or(Json()); }

Result<std::string> pretty(const Json& value) {
  auto text = to_pretty_json(value);
  if (!text) return fail(local_error("restore_failed", text.error()));
  return std::move(*text);
}

bool hashes_to(const std::string& text, const OptionalHash& hash) { return OptionalHash(sha256_hex(text)) == hash; }

// The target as the restore read it (bounded, never through a link), when it is
// still the file the restore hashed and a JSON object.
std::optional<Json> current_object(const ChangedTarget& target) {
  if (!target.current_hash || !hashes_to(target.current_content, target.current_hash)) return std::nullopt;
  auto parsed = parse_json(target.current_content, {.keep_number_text = true});
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

Result<MergeOutcome> restore_deployment_mode(const ChangedTarget& target) {
  const std::string key(kClaudeDeploymentModeKey);
  const Json connected_mode(kClaudeThirdPartyMode);

  Json backup = Json::object();
  if (target.entry.existed) {
    TAVRO_ASSIGN(const std::optional<std::string> copy, engine::read_backup_copy(target.backup_dir, target.entry));
    if (!copy) return fail(local_error("backup_corrupt", "Missing Claude Desktop configuration backup"));
    if (!hashes_to(*copy, target.entry.before_hash)) return fail(local_error("backup_corrupt", "Backup hash mismatch"));
    auto parsed = parse_json(*copy, {.keep_number_text = true});
    if (!parsed || !parsed->is_object()) return cannot_merge();
    backup = std::move(*parsed);
  } else if (target.entry.before_hash) {
    return cannot_merge();
  }

  // The connection must have changed nothing but the mode.
  Json expected = backup;
  expected[key] = connected_mode;
  TAVRO_ASSIGN(const std::string expected_text, pretty(expected));
  if (!target.entry.after_hash || !hashes_to(expected_text, target.entry.after_hash)) return cannot_merge();

  std::optional<Json> current = current_object(target);
  if (!current || member(*current, key) != connected_mode) return cannot_merge();

  const std::optional<Json> old_mode = member(backup, key);
  if (!old_mode) {
    current->erase(key);
  } else if (*old_mode == connected_mode) {
    return MergeOutcome::replace(target.current_content);
  } else {
    (*current)[key] = *old_mode;
  }
  TAVRO_ASSIGN(std::string merged, pretty(*current));
  return MergeOutcome::replace(std::move(merged));
}

// The profile the connection created: the first new file directly in the
// library whose stem is a UUID.
std::optional<std::string> program_profile_id(const engine::Manifest& manifest) {
  const std::filesystem::path library = claude_library_dir(manifest.home);
  for (const auto& entry : manifest.files) {
    if (entry.existed || entry.database || !same_path_components(entry.path.parent_path(), library)) continue;
    const std::string stem = entry.path.stem().native();
    if (unicode::is_valid_utf8(stem) && engine::parses_as_uuid(stem)) return stem;
  }
  return std::nullopt;
}

bool routes_to_gateway(const Json& profile, std::string_view gateway_origin) {
  return member(profile, "inferenceProvider") == Json("gateway") &&
         member(profile, "inferenceGatewayBaseUrl") == Json(gateway_origin);
}

// The current entries without the product entry, with the backup's own "Tavro"
// entries back at their old positions; nothing when one of those would be
// listed twice.
std::optional<Json> restored_entries(const Json& entries, const Json& product, const Json& backup) {
  Json merged = Json::array();
  for (const auto& entry : entries) {
    if (entry != product) merged.push_back(entry);
  }
  const std::optional<Json> old_entries = member(backup, "entries");
  if (!old_entries || !old_entries->is_array()) return merged;
  for (std::size_t position = 0; position < old_entries->size(); ++position) {
    const Json& old_entry = (*old_entries)[position];
    if (!names_claude_product(old_entry)) continue;
    const Json old_id = id_or_null(old_entry);
    if (std::any_of(merged.begin(), merged.end(), [&](const Json& entry) { return id_or_null(entry) == old_id; })) {
      return std::nullopt;
    }
    const std::size_t at = std::min(position, merged.size());
    merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(at), old_entry);
  }
  return merged;
}

}  // namespace

Result<MergeOutcome> restore_claude_config_library(const ChangedTarget& target, std::string_view gateway_origin) {
  const std::optional<std::string> profile_id = program_profile_id(target.manifest);
  if (!profile_id) return cannot_merge();

  TAVRO_ASSIGN(const std::optional<std::string> copy, engine::read_backup_copy(target.backup_dir, target.entry));
  const OptionalHash copy_hash = copy ? OptionalHash(sha256_hex(*copy)) : std::nullopt;
  if (copy_hash != target.entry.before_hash) return fail(local_error("backup_corrupt", "Profile index hash mismatch"));
  auto parsed_backup = parse_json(copy ? std::string_view(*copy) : std::string_view("{}"), {.keep_number_text = true});
  if (!parsed_backup) return fail(local_error("backup_corrupt", parsed_backup.error().message()));
  const Json backup = std::move(*parsed_backup);

  // The connection must have changed nothing but the selection and its entry.
  Json expected = backup;
  TAVRO_TRY(upsert_claude_library_entry(expected, *profile_id));
  TAVRO_ASSIGN(const std::string expected_text, pretty(expected));
  if (!target.entry.after_hash || !hashes_to(expected_text, target.entry.after_hash)) return cannot_merge();

  std::optional<Json> current = current_object(target);
  if (!current) return cannot_merge();

  // Another profile selected since is undone only when it still routes to the gateway.
  const std::optional<Json> current_applied = member(*current, "appliedId");
  const std::optional<Json> backup_applied = member(backup, "appliedId");
  if (current_applied != member(expected, "appliedId") && current_applied != backup_applied) {
    TAVRO_ASSIGN(const std::optional<Json> applied_profile, read_claude_config_library(target.manifest.home));
    if (!applied_profile || !routes_to_gateway(*applied_profile, gateway_origin)) return cannot_merge();
  }

  const std::optional<Json> entries = member(*current, "entries");
  if (!entries || !entries->is_array()) return cannot_merge();
  const Json profile_id_value(*profile_id);
  const auto listed = std::count_if(entries->begin(), entries->end(),
                                    [&](const Json& entry) { return member(entry, "id") == profile_id_value; });
  if (current_applied == backup_applied && listed == 0) return MergeOutcome::replace(target.current_content);

  const Json product{{"id", *profile_id}, {"name", kClaudeProductEntryName}};
  if (listed != 1 || std::find(entries->begin(), entries->end(), product) == entries->end()) return cannot_merge();
  std::optional<Json> merged_entries = restored_entries(*entries, product, backup);
  if (!merged_entries) return cannot_merge();

  if (merged_entries->empty() && !member(backup, "entries")) {
    current->erase("entries");
  } else {
    (*current)["entries"] = std::move(*merged_entries);
  }
  if (backup_applied) {
    (*current)["appliedId"] = *backup_applied;
  } else {
    current->erase("appliedId");
  }
  if (copy && *current == backup) return MergeOutcome::replace(*copy);
  TAVRO_ASSIGN(std::string merged, pretty(*current));
  return MergeOutcome::replace(std::move(merged));
}

Result<MergeOutcome> restore_claude_desktop_config(const ChangedTarget& target, std::string_view gateway_origin) {
  if (!step_applies(target)) return cannot_merge();
  const std::filesystem::path& home = target.manifest.home;
  if (same_path_components(target.entry.path, claude_library_index_path(home))) {
    return restore_claude_config_library(target, gateway_origin);
  }
  if (same_path_components(target.entry.path, home / kClaudeDesktopConfigName)) return restore_deployment_mode(target);
  return cannot_merge();
}

}  // namespace tavro::agents::claude_desktop
