/*
 * Creates backup directories through the platform layer with owner-only permissions, and reports
 * any failure under the code "backup_failed".
 */
#include "engine/backup_dirs.h"

#include "core/local_error.h"
#include "platform/files.h"

namespace tavro::engine {

Status create_backup_dirs(const std::filesystem::path& directory) {
  if (auto made = platform::create_directories(directory, kBackupDirectoryPermissions); !made) {
    return fail(with_io_error_context("backup_failed", made.error()));
  }
  return {};
}

}  // namespace tavro::engine
