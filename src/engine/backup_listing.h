// A summary of every readable backup the program keeps, newest first, from
// every backup root (the data directory, then that of the previous
// application identifier). Backups that cannot be read are left out.
#pragma once

#include <filesystem>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "engine/backup_manifest.h"
#include "engine/backup_roots.h"

namespace tavro::engine {

// The operation backups_list: an array of {"agentId", "backupId", "createdAt",
// "filesCount", "home", "kind", "restored", "status"}, sorted by createdAt, the
// greatest first; equal ones in the order found (roots in order, then the
// listing's order). A backup id met in an earlier root hides later ones.
Result<Json> list_backups(const std::filesystem::path& data_dir, const BackupRootSettings& settings);

// The manifests behind that list, in its order, for callers that must compare
// the exact paths (the list shows them as text for the page).
Result<std::vector<Manifest>> list_backup_manifests(const std::filesystem::path& data_dir,
                                                    const BackupRootSettings& settings);

}  // namespace tavro::engine
