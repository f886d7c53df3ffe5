/*
 * Works out which directories may hold backups: the given data directory first, and after it a
 * sibling named by the previous identifier when that one has a backups directory.
 */
#include "engine/backup_roots.h"

#include "core/local_error.h"
#include "core/path_components.h"
#include "engine/backup_manifest.h"
#include "formats/agent_home.h"
#include "platform/files.h"

namespace tavro::engine {

Result<std::vector<std::filesystem::path>> backup_roots(const std::filesystem::path& data_dir,
                                                        const BackupRootSettings& settings) {
  std::vector<std::filesystem::path> roots{data_dir};
  const auto parts = path_components(data_dir);
  // An empty identifier on either side turns the sibling lookup off, as does a path with no parent
  // component to put a sibling in.
  const bool named_by_identifier = !settings.identifier.empty() && !settings.previous_identifier.empty() &&
                                   parts.size() > 1 && parts.back() == settings.identifier;
  if (!named_by_identifier) return roots;

  std::filesystem::path sibling;
  // Rebuilds the path without its last component: with the previous identifier "old",
  // "/u/data/new" leads to "/u/data/old".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) sibling /= parts[i];
  sibling /= settings.previous_identifier;
  const std::filesystem::path backups = sibling / kBackupsDirName;
  auto exists = platform::target_metadata(backups);
  if (!exists) return fail(with_io_error_context("read_failed", exists.error()));
  if (!exists->has_value()) return roots;
  TAVRO_TRY(formats::validate_data_dir_path(backups));
  roots.push_back(std::move(sibling));
  return roots;
}

}  // namespace tavro::engine
