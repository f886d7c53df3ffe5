/*
 * Computes the whole connection in memory and registers it as one plan. Each profile patch is
 * decoded, parsed and either skipped or run through connected_dsh_profile; the credential file
 * follows. All steps add to one DshPlanParts, where a file ends up among the changes or, if it is
 * only depended on, among the related files. Registration is the last step, so a failure in any
 * earlier one leaves no plan behind.
 */
#include "agents/dsh/dsh_preview.h"

#include "agents/agent_ids.h"
#include "agents/connection_preview.h"
#include "agents/dsh/dsh_credentials.h"
#include "agents/dsh/dsh_files.h"
#include "agents/dsh/dsh_home_patch.h"
#include "agents/dsh/dsh_model.h"
#include "agents/dsh/dsh_patch_document.h"
#include "agents/dsh/dsh_patch_splice.h"
#include "core/ids.h"
#include "core/local_error.h"
#include "core/payload_fields.h"
#include "engine/plan_store.h"

namespace tavro::agents::dsh {
namespace {

// A missing file gives no hash while an empty file gives the hash of zero bytes, so the two stay
// distinct.
std::optional<std::string> hash_of(const std::optional<std::string>& content) {
  if (!content) return std::nullopt;
  return sha256_hex(*content);
}

engine::RelatedFile related_file(const std::filesystem::path& path, const std::optional<std::string>& content) {
  return engine::RelatedFile{path, hash_of(content)};
}

std::string disabled_profile_conflict(std::string_view profile) {
  return local_error("dsh_config_conflict",
                     "The " + std::string(profile) + " profile disables llm-pi-ai or the native credential store");
}

std::string skipped_profile_warning(std::string_view profile) {
  return "Skipped the " + std::string(profile) +
         " profile because it disables llm-pi-ai or the native credential store";
}

// A disabled profile outside these two fails the whole preview instead of adding a warning.
bool may_be_skipped(std::string_view profile) { return profile == kHeadlessProfile || profile == kAcpProfile; }

// What the plan collects while the files are visited.
struct DshPlanParts {
  std::vector<engine::FileChange> changes;
  std::vector<engine::RelatedFile> related;
  std::vector<std::string> warnings;
};

// The headless profile runs without the desktop's key store: a connection turns
// the native credential store on there unless the patch already names it.
Result<std::string> with_credentials_store(const std::string& text) {
  // The text is parsed anew because the provider splice has already changed it, and the next
  // splice needs items and offsets that match. Call this only when the patch has no credentials
  // entry: render_dsh_patch would otherwise replace the user's entry.
  TAVRO_ASSIGN(const DshPatchDocument document, dsh_profile_sequence(text));
  const yaml::Value credentials = build_dsh_credentials_patch();
  return render_dsh_patch(document, kCredentialsEntryId, &credentials);
}

Status plan_profile(const DshProfilePatch& patch, const Json& payload, std::string_view gateway_origin,
                    DshPlanParts& parts) {
  TAVRO_ASSIGN(const std::string text, dsh_text_utf8(patch.content));
  TAVRO_ASSIGN(const DshPatchDocument document, dsh_profile_sequence(text));
  // Decided before anything is computed, since connected_dsh_profile does not test for a disabled
  // profile itself.
  TAVRO_ASSIGN(const bool disabled, dsh_profile_disabled(document.items));
  if (disabled) {
    if (!may_be_skipped(patch.profile)) return fail(disabled_profile_conflict(patch.profile));
    // A disabled profile that still routes to `tavro` would go on using a
    // provider whose key the connection changes.
    TAVRO_ASSIGN(const yaml::Value* provider, find_dsh_tavro_provider(document.items));
    if (provider != nullptr) return fail(disabled_profile_conflict(patch.profile));
    parts.warnings.push_back(skipped_profile_warning(patch.profile));
    // The skip was decided from this content, so the file goes into the plan with its hash
    // although nothing in it changes.
    parts.related.push_back(related_file(patch.path, patch.content));
    return {};
  }

  TAVRO_ASSIGN(const std::string updated, connected_dsh_profile(text, patch.profile, payload, gateway_origin));
  record_dsh_file_change(parts.changes, parts.related, patch.path, patch.content, updated);
  return {};
}

// Runs the credential file through the same read, decode, render and record steps as a profile. If
// the key is already stored and the rendered text comes out identical, the file becomes a related
// file and not a change.
Status plan_credentials(const std::filesystem::path& home, const std::string& api_key, DshPlanParts& parts) {
  const std::filesystem::path path = credentials_path(home);
  TAVRO_ASSIGN(const std::optional<std::string> content, read_dsh_target(home, path));
  TAVRO_ASSIGN(const std::string text, dsh_text_utf8(content));
  TAVRO_ASSIGN(const std::string updated, connected_dsh_credentials(text, api_key));
  record_dsh_file_change(parts.changes, parts.related, path, content, updated);
  return {};
}

}  // namespace

Result<std::string> connected_dsh_profile(std::string_view text, std::string_view profile, const Json& payload,
                                          std::string_view gateway_origin) {
  TAVRO_ASSIGN(const DshPatchDocument document, dsh_profile_sequence(text));
  TAVRO_ASSIGN(const yaml::Value* current, find_dsh_tavro_provider(document.items));
  // A provider under this name that is not the program's own reaches the builder as nullptr, so
  // the new entry is built from the payload and the origin alone.
  const yaml::Value* managed =
      current != nullptr && is_managed_dsh_provider(*current, gateway_origin) ? current : nullptr;
  TAVRO_ASSIGN(const yaml::Value provider, build_dsh_provider_entry(managed, payload, gateway_origin));
  TAVRO_ASSIGN(std::string updated, upsert_dsh_provider(document, provider));
  if (profile == kHeadlessProfile) {
    // Looking in the document from before the splice is enough, because the upsert touches only
    // the llm-pi-ai entry. A credentials entry that is found stays as it is, whatever its
    // settings.
    TAVRO_ASSIGN(const std::optional<std::size_t> credentials, find_unique_entry(document.items, kCredentialsEntryId));
    if (!credentials) {
      TAVRO_ASSIGN(updated, with_credentials_store(updated));
    }
  }
  return updated;
}

Result<std::string> connected_dsh_credentials(std::string_view text, std::string_view api_key) {
  TAVRO_ASSIGN(const yaml::Value document, parse_dsh_credentials(text));
  return render_dsh_credentials(text, document, api_key);
}

void record_dsh_file_change(std::vector<engine::FileChange>& changes, std::vector<engine::RelatedFile>& related,
                            const std::filesystem::path& path, const std::optional<std::string>& current,
                            const std::string& after) {
  // A missing file never takes this branch, so even an empty new text is recorded as a change that
  // creates the file.
  if (current && *current == after) {
    related.push_back(related_file(path, current));
    return;
  }
  engine::FileChange change;
  change.path = path;
  change.content = engine::WholeContent{after};
  change.before_hash = hash_of(current);
  change.after_hash = sha256_hex(after);
  // These two fields hold only display text; the bytes to write are in change.content and the
  // hashes are taken from the real contents.
  change.before = current ? std::string(kHiddenConfiguration) : std::string("(new file)");
  change.after = kHiddenConfiguration;
  changes.push_back(std::move(change));
}

Result<Json> preview_dsh_connection(engine::ChangeEngine& engine, const LocalRequest& request,
                                    std::string_view gateway_origin) {
  const Json& payload = request.payload;
  TAVRO_ASSIGN(const std::filesystem::path home, validated_home(request));
  TAVRO_ASSIGN(const std::string api_key, required_payload_str(payload, "apiKey"));
  TAVRO_TRY(check_api_key(api_key));

  DshPlanParts parts;
  const std::filesystem::path home_patch = home_patch_path(home);
  TAVRO_ASSIGN(const std::optional<std::string> home_patch_content, read_dsh_target(home, home_patch));
  TAVRO_TRY(check_dsh_home_patch(home_patch_content));
  // The home patch is checked but never edited here, so it is only ever a related file.
  parts.related.push_back(related_file(home_patch, home_patch_content));

  TAVRO_ASSIGN(const std::vector<DshProfilePatch> patches, read_dsh_profile_patches(home));
  // The first failing profile ends the preview, and what was collected so far is dropped with the
  // local parts. If both the headless and the ACP profile are skipped, the plan carries two
  // warnings and still covers the others.
  for (const DshProfilePatch& patch : patches) TAVRO_TRY(plan_profile(patch, payload, gateway_origin, parts));
  TAVRO_TRY(plan_credentials(home, api_key, parts));
  // Has to come after the last plan step, as it works on the collected list, and before that list
  // is moved into the plan.
  engine::mark_credential_changes(parts.changes, api_key);
  // Finds no match when the credential file was already up to date, since it is then among the
  // related files.
  for (engine::FileChange& change : parts.changes) {
    if (change.path == credentials_path(home))
      change.holds_credential = true;  // the key store, however it spells the key
  }

  return engine::register_plan(
      engine, engine::new_connection_plan(engine, home, std::string(kDeepSeekHarness), std::move(parts.changes),
                                          std::move(parts.related), std::move(parts.warnings)));
}

}  // namespace tavro::agents::dsh
