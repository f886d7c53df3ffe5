/*
 * Lays out the agent's files under its home and reads them through one guarded function. Absence
 * stays distinct from an empty file until dsh_text_utf8 turns both into empty text, so code that
 * must tell them apart has to look at the optional first.
 */
#include "agents/dsh/dsh_files.h"

#include "core/local_error.h"
#include "core/unicode.h"
#include "engine/backup_access.h"
#include "engine/config_read.h"

namespace tavro::agents::dsh {
namespace {

bool created_when_missing(std::string_view profile) { return profile == kWebProfile || profile == kDesktopProfile; }

}  // namespace

std::filesystem::path profile_patch_path(const std::filesystem::path& home, std::string_view profile) {
  return home / kProfilesDirName / profile / kPatchFileName;
}

std::filesystem::path home_patch_path(const std::filesystem::path& home) { return home / kPatchFileName; }

std::filesystem::path credentials_path(const std::filesystem::path& home) { return home / kCredentialsFileName; }

Result<std::optional<std::string>> read_dsh_target(const std::filesystem::path& home,
                                                   const std::filesystem::path& target) {
  // Must precede the read, so that a target refused by this check is not opened.
  TAVRO_TRY(engine::check_backup_target(target, home));
  return read_config_file(target);
}

Result<std::string> dsh_text_utf8(const std::optional<std::string>& content) {
  if (!content) return std::string();
  if (!unicode::is_valid_utf8(*content)) {
    return fail(local_error("invalid_config", "DeepSeek Harness configuration must be UTF-8"));
  }
  return *content;
}

Result<std::vector<DshProfilePatch>> read_dsh_profile_patches(const std::filesystem::path& home) {
  std::vector<DshProfilePatch> patches;
  for (const std::string_view profile : kProfileNames) {
    std::filesystem::path path = profile_patch_path(home, profile);
    TAVRO_ASSIGN(std::optional<std::string> content, read_dsh_target(home, path));
    // With only acp on disk the result is web and desktop without content, then acp with its text.
    // A read error, unlike absence, fails the whole list.
    if (!content && !created_when_missing(profile)) continue;
    patches.push_back(DshProfilePatch{std::move(path), std::move(content), std::string(profile)});
  }
  return patches;
}

}  // namespace tavro::agents::dsh
