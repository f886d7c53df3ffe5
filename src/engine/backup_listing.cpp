/*
 * Builds the list of known backups by walking each backup root in order and reading the manifest
 * of each subdirectory named by a UUID. One set of names is shared across the roots, so an id
 * counts once, and the collected manifests are then sorted by creation time. The JSON list is made
 * from that sorted vector, so both public functions agree on content and order.
 */
#include "engine/backup_listing.h"

#include <algorithm>
#include <set>

#include "core/local_error.h"
#include "core/unicode.h"
#include "engine/backup_access.h"
#include "engine/uuid_text.h"
#include "platform/directories.h"
#include "platform/files.h"

namespace tavro::engine {
namespace {

Json summary(const Manifest& manifest) {
  return Json{{"agentId", manifest.agent_id ? Json(*manifest.agent_id) : Json(nullptr)},
              {"backupId", manifest.backup_id},
              {"createdAt", manifest.created_at},
              {"filesCount", manifest.files.size()},
              {"home", unicode::path_text(manifest.home)},
              {"kind", manifest.kind},
              {"restored", manifest.restored},
              {"status", manifest.status}};
}

// Adds the manifests of one root's backups whose names were not met before.
Status list_root(const std::filesystem::path& root, std::set<std::string>& met, std::vector<Manifest>& manifests) {
  const std::filesystem::path backups = root / kBackupsDirName;
  auto exists = platform::target_metadata(backups);
  if (!exists) return fail(with_io_error_context("read_failed", exists.error()));
  // A root that has never held a backup adds nothing and is no error.
  if (!exists->has_value()) return {};

  auto listing = platform::list_directory(backups);
  if (!listing) return fail(with_io_error_context("read_failed", listing.error()));
  for (const platform::DirectoryEntry& entry : *listing) {
    const std::string name = unicode::path_text(entry.name);
    // The name enters the set before its manifest is read, so an unreadable backup in the first
    // root still hides one with the same id in the second.
    if (!parses_as_uuid(name) || !met.insert(name).second) continue;
    auto manifest = read_manifest(name, backups / entry.name);
    if (manifest) manifests.push_back(std::move(*manifest));
  }
  return {};
}

}  // namespace

Result<std::vector<Manifest>> list_backup_manifests(const std::filesystem::path& data_dir,
                                                    const BackupRootSettings& settings) {
  TAVRO_ASSIGN(const auto roots, backup_roots(data_dir, settings));
  std::set<std::string> met;
  std::vector<Manifest> manifests;
  // A root that cannot be examined or listed fails the whole list, while a single unreadable
  // manifest is only skipped.
  for (const auto& root : roots) TAVRO_TRY(list_root(root, met, manifests));
  // Comparing text gives time order, since "+" sorts before "." and before digits:
  // "10:00:00+00:00" is less than "10:00:00.500+00:00", which is less than
  // "10:00:00.500001+00:00".
  std::stable_sort(manifests.begin(), manifests.end(),
                   [](const Manifest& a, const Manifest& b) { return a.created_at > b.created_at; });
  return manifests;
}

Result<Json> list_backups(const std::filesystem::path& data_dir, const BackupRootSettings& settings) {
  TAVRO_ASSIGN(const std::vector<Manifest> manifests, list_backup_manifests(data_dir, settings));
  Json summaries = Json::array();
  for (const Manifest& manifest : manifests) summaries.push_back(summary(manifest));
  return summaries;
}

}  // namespace tavro::engine
