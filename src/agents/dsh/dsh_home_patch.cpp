/*
 * Refuses a home-level patch that would get in the way of the managed provider or the credential
 * store. The rules work on content, so they can be applied to text already read, while the
 * verifying function first fetches the file from the home.
 */
#include "agents/dsh/dsh_home_patch.h"

#include "agents/dsh/dsh_files.h"
#include "agents/dsh/dsh_model.h"
#include "agents/dsh/dsh_patch_document.h"
#include "agents/dsh/dsh_values.h"
#include "core/local_error.h"

namespace tavro::agents::dsh {

Status check_dsh_home_patch(const std::optional<std::string>& content) {
  TAVRO_ASSIGN(const std::string text, dsh_text_utf8(content));
  TAVRO_ASSIGN(const DshPatchDocument document, dsh_profile_sequence(text));
  TAVRO_TRY(check_route_not_in_plugin(document.items));

  TAVRO_ASSIGN(const yaml::Value* plugin, find_dsh_entry_by_id(document.items, kLlmPluginId));
  // An entry for the plugin may stay if it is not disabled and its config is absent or null; an
  // empty config mapping already counts as an override.
  if (plugin != nullptr && (!is_absent_or_null(value_at(*plugin, "config")) || yaml_disabled_flag(*plugin))) {
    return fail(local_error("dsh_config_conflict", "The home-level cordis.patch.yml overrides llm-pi-ai"));
  }
  TAVRO_ASSIGN(const yaml::Value* credentials, find_dsh_entry_by_id(document.items, kCredentialsEntryId));
  if (credentials != nullptr && yaml_disabled_flag(*credentials)) {
    return fail(local_error("dsh_config_conflict", "The home-level patch disables the native credential store"));
  }
  return {};
}

Status verify_dsh_home_patch(const std::filesystem::path& home) {
  TAVRO_ASSIGN(const std::optional<std::string> content, read_dsh_target(home, home_patch_path(home)));
  return check_dsh_home_patch(content);
}

}  // namespace tavro::agents::dsh
