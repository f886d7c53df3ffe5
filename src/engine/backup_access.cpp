/*
 * Turns a backup id into a directory and a checked manifest, and decides whether a target path is
 * acceptable. Opening a backup walks the roots in order and hands the first directory found to the
 * manifest reader, which joins manifest and journal before it checks the result. The path checks
 * stand apart from that and keep no state: they compare the path's text first, then look at the
 * root on the disk, then for links.
 */
#include "engine/backup_access.h"

#include "core/local_error.h"
#include "core/path_components.h"
#include "engine/config_read.h"
#include "engine/manifest_journal.h"
#include "engine/uuid_text.h"
#include "formats/agent_home.h"
#include "platform/files.h"

namespace tavro::engine {
namespace {

std::string backup_missing() { return local_error("backup_missing", "Backup not found"); }

// Serves the manifest and its journal alike; the number in the text has to follow
// kMaxManifestBytes.
std::string too_large() { return local_error("backup_corrupt", "Backup manifest exceeds 256 MiB"); }

// Exactly one named component: no root, no separator, not "." or "..".
bool is_plain_file_name(const std::string& name) {
  // A NUL would end the name early once it reaches a system call, so it is refused like a
  // separator.
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Compares whole components, so "a..b" passes and "a/../b" does not.
bool has_parent_component(const std::filesystem::path& path) {
  for (const auto& part : path) {
    if (part == "..") return true;
  }
  return false;
}

}  // namespace

Result<OpenedBackup> open_backup(std::string_view backup_id, const std::filesystem::path& data_dir,
                                 const BackupRootSettings& settings) {
  if (!parses_as_uuid(backup_id)) return fail(local_error("invalid_input", "Invalid backup identifier"));
  TAVRO_ASSIGN(const auto roots, backup_roots(data_dir, settings));
  for (const auto& root : roots) {
    std::filesystem::path directory = root / kBackupsDirName / std::filesystem::path(std::string(backup_id));
    auto exists = platform::target_metadata(directory);
    if (!exists) return fail(with_io_error_context("read_failed", exists.error()));
    if (!exists->has_value()) continue;
    // The first directory found decides: a damaged manifest here is the answer, even if a later
    // root holds the same id.
    TAVRO_ASSIGN(Manifest manifest, read_manifest(backup_id, directory));
    return OpenedBackup{std::move(directory), std::move(manifest)};
  }
  return fail(backup_missing());
}

Result<Manifest> read_manifest(std::string_view backup_id, const std::filesystem::path& backup_dir) {
  TAVRO_ASSIGN(const std::filesystem::path validated, formats::validate_data_dir_path(backup_dir));
  TAVRO_ASSIGN(const auto text, read_regular_file_up_to(validated / kManifestFileName, kMaxManifestBytes, too_large()));
  if (!text) return fail(backup_missing());
  auto manifest = parse_manifest(*text);
  if (!manifest) return fail(local_error("backup_corrupt", manifest.error()));
  TAVRO_ASSIGN(const auto journal,
               read_regular_file_up_to(validated / kManifestJournalFileName, kMaxManifestBytes, too_large()));
  // An absent journal is no error, unlike an absent manifest. The checks below come after the
  // replay, so they also cover entries that the journal has changed.
  if (journal) {
    if (auto replayed = replay_journal(*manifest, *text, *journal); !replayed) {
      return fail(local_error("backup_corrupt", replayed.error()));
    }
  }
  if (manifest->version != kManifestVersion || manifest->backup_id != backup_id) {
    return fail(local_error("backup_corrupt", "Backup metadata does not match"));
  }
  for (const auto& entry : manifest->files) {
    // Joined to the backup directory, a name such as "../x" or "/x" would lead out of it.
    if (!is_plain_file_name(entry.backup_name)) return fail(local_error("unsafe_backup", "Invalid backup source"));
  }
  return std::move(*manifest);
}

Status write_manifest(const std::filesystem::path& backup_dir, const Manifest& manifest) {
  auto text = manifest_text(manifest);
  if (!text) return fail(local_error("backup_failed", text.error()));
  return replace_manifest_text(backup_dir, *text);
}

namespace {

// Works on the text alone. The test for ".." is needed beside the prefix test: "/home/u/../v"
// begins with the components of "/home/u" yet lies outside it.
Status check_inside(const std::filesystem::path& target, const std::filesystem::path& root) {
  if (!platform::is_absolute_path(target.native()) || has_parent_component(target) || !path_starts_with(target, root)) {
    return fail(local_error("unsafe_backup", "Backup target escapes its home"));
  }
  return {};
}

Status check_root_still_itself(const std::filesystem::path& root) {
  TAVRO_ASSIGN(const std::filesystem::path validated, formats::validate_data_dir_path(root));
  if (!same_path_components(validated, root)) return fail(local_error("unsafe_path", "Backup home identity changed"));
  return {};
}

// No component of the target's path from the `skip`-th on is a link.
Status check_no_link_on_the_way(const std::filesystem::path& target, std::size_t skip) {
  // The prefix grows through skipped components too, since later ones are looked up by their full
  // path. With root "/home/u" and its component count as `skip`, the target "/home/u/a/b" has
  // "/home/u/a" and "/home/u/a/b" looked at.
  std::filesystem::path prefix;
  std::size_t n = 0;
  for (const auto& part : path_components(target)) {
    prefix /= part;
    if (n++ < skip) continue;
    // A component that cannot be looked at (not there yet) cannot be a link.
    auto entry = platform::entry_metadata(prefix);
    if (entry && entry->has_value() && (*entry)->kind == platform::EntryKind::Link) {
      return fail(local_error("unsafe_path", "A restore target became a symbolic link"));
    }
  }
  return {};
}

}  // namespace

Status check_backup_target(const std::filesystem::path& target, const std::filesystem::path& root) {
  TAVRO_TRY(check_inside(target, root));
  TAVRO_TRY(check_root_still_itself(root));
  return check_no_link_on_the_way(target, 0);
}

Status check_backup_targets(std::span<const std::filesystem::path> targets, const std::filesystem::path& root) {
  bool root_checked = false;
  const std::size_t root_components = path_components(root).size();
  for (const auto& target : targets) {
    TAVRO_TRY(check_inside(target, root));
    // Comes after the first target's containment check, so errors keep the order of the single
    // check; with no targets the root is not looked at.
    if (!root_checked) TAVRO_TRY(check_root_still_itself(root));
    root_checked = true;
    TAVRO_TRY(check_no_link_on_the_way(target, root_components));
  }
  return {};
}

}  // namespace tavro::engine
