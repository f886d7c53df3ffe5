#include "engine/home_lock.h"

#include "core/ids.h"
#include "core/local_error.h"
#include "core/unicode.h"
#include "engine/data_dir.h"

namespace tavro::engine {

std::string home_lock_file_name(const std::filesystem::path& home) {
  return sha256_hex(unicode::lossy_utf8(home.native())) + ".lock";
}

Result<platform::LockedFile> lock_home_dir(const std::filesystem::path& home, const std::filesystem::path& root) {
  const std::filesystem::path locks = root / kLocksDirName;
  TAVRO_TRY(create_backup_dirs(locks));
  auto locked = platform::try_lock_file(locks / home_lock_file_name(home));
  if (!locked) {
    if (locked.error().reason == platform::LockFailure::Reason::Open) {
      return fail(with_io_error_context("lock_failed", locked.error().error));
    }
    return fail(local_error("operation_busy", "Another Tavro process is changing this data directory"));
  }
  return std::move(*locked);
}

Result<HomeLock> lock_home(const std::filesystem::path& home, const std::filesystem::path& data_dir,
                           const BackupRootSettings& settings) {
  TAVRO_ASSIGN(const auto roots, backup_roots(data_dir, settings));
  std::vector<platform::LockedFile> handles;
  for (const auto& root : roots) {
    TAVRO_ASSIGN(platform::LockedFile handle, lock_home_dir(home, root));
    handles.push_back(std::move(handle));
  }
  return HomeLock(std::move(handles));
}

}  // namespace tavro::engine
