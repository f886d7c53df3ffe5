/*
 * Guards one agent home with two kinds of lock file: one per backup root, named by a hash of the
 * home's path text, and one per existing folder on the home's path, named by a hash of that
 * folder's identity. lock_home gathers the handles of both kinds in local vectors and moves them
 * into a HomeLock once the last lock is held. An early return on failure destroys those vectors
 * and the handles in them.
 */
#include "engine/home_lock.h"

#include "core/ids.h"
#include "core/local_error.h"
#include "core/path_components.h"
#include "core/unicode.h"
#include "engine/backup_dirs.h"
#include "platform/files.h"

namespace tavro::engine {
namespace {

std::string lock_error(const platform::LockFailure& failure) {
  // A lock file that could not be opened is reported with its I/O error; any other failure counts
  // as the lock being held elsewhere.
  if (failure.reason == platform::LockFailure::Reason::Open) return with_io_error_context("lock_failed", failure.error);
  return local_error("operation_busy", "Another Tavro process is changing this data directory");
}

}  // namespace

std::string home_lock_file_name(const std::filesystem::path& home) {
  return sha256_hex(unicode::path_text(home)) + ".lock";
}

Result<platform::LockedFile> lock_home_dir(const std::filesystem::path& home, const std::filesystem::path& root) {
  const std::filesystem::path locks = root / kLocksDirName;
  // A link in the lock folder's place would put the lock elsewhere, where
  // another program's lock does not meet it.
  auto entry = platform::entry_metadata(locks);
  // A folder that is merely missing passes this check and is made below; a failed look stops here.
  if (!entry) return fail(with_io_error_context("read_failed", entry.error()));
  if (entry->has_value() && (*entry)->kind == platform::EntryKind::Link) {
    return fail(local_error("unsafe_path", "Symbolic-link directories are not supported"));
  }
  TAVRO_TRY(create_backup_dirs(locks));
  auto locked = platform::try_lock_file(locks / home_lock_file_name(home));
  if (!locked) return fail(lock_error(locked.error()));
  return std::move(*locked);
}

Result<std::vector<std::string>> home_identity_keys(const std::filesystem::path& home) {
  const std::vector<std::string> parts = path_components(home);
  std::vector<std::string> keys;
  // From the home upwards, so the nearest folder's key comes first. With parts "/", "srv", "home",
  // where /srv has device 5 and inode 20, level 2 gives "5:20:/home". If the home does not exist
  // yet, level 3 adds no key.
  for (std::size_t level = parts.size(); level > 0; --level) {
    std::filesystem::path folder;
    for (std::size_t i = 0; i < level; ++i) folder /= parts[i];
    auto identity = platform::file_identity(folder);
    if (!identity) return fail(with_io_error_context("lock_failed", identity.error()));
    if (!identity->has_value()) continue;  // not made yet: a folder above it holds the key
    std::string below;
    for (std::size_t i = level; i < parts.size(); ++i) below.append("/").append(parts[i]);
    keys.push_back(std::to_string((*identity)->device) + ":" + std::to_string((*identity)->inode) + ":" + below);
  }
  return keys;
}

namespace {

Result<std::vector<platform::LockedFile>> lock_identity(const std::filesystem::path& home,
                                                        const std::filesystem::path& locks) {
  std::vector<platform::LockedFile> handles;
  // An empty folder path turns identity locking off: the result is a success without handles.
  if (locks.empty()) return handles;
  if (auto made = platform::ensure_private_directory(locks); !made) {
    return fail(with_io_error_context("lock_failed", made.error()));
  }
  TAVRO_ASSIGN(const std::vector<std::string> keys, home_identity_keys(home));
  for (const std::string& key : keys) {
    auto locked = platform::try_lock_file(locks / (sha256_hex(key) + ".lock"));
    if (!locked) return fail(lock_error(locked.error()));
    handles.push_back(std::move(*locked));
  }
  return handles;
}

}  // namespace

Result<HomeLock> lock_home(const std::filesystem::path& home, const std::filesystem::path& data_dir,
                           const BackupRootSettings& settings) {
  TAVRO_ASSIGN(const auto roots, backup_roots(data_dir, settings));
  std::vector<platform::LockedFile> handles;
  for (const auto& root : roots) {
    TAVRO_ASSIGN(platform::LockedFile handle, lock_home_dir(home, root));
    handles.push_back(std::move(handle));
  }
  // Identity locks come after the root locks, so a home already locked in a root is refused before
  // these files are touched.
  TAVRO_ASSIGN(std::vector<platform::LockedFile> identity, lock_identity(home, settings.identity_locks_dir));
  return HomeLock(std::move(handles), std::move(identity));
}

}  // namespace tavro::engine
