// Keeping other copies of the program (and older installations) away from an
// agent home while it is changed: an exclusive lock on a lock file named after
// the home, taken in every backup root, for the whole of an apply, restore or
// disconnect. Inside this process the callers are kept apart by the write lock;
// a second lock of the same home here is refused like one from elsewhere, so no
// caller may take it twice (a restore inside an apply or a disconnect runs under
// the lock its caller holds).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "engine/backup_roots.h"
#include "platform/file_lock.h"

namespace tavro::engine {

inline constexpr std::string_view kLocksDirName = "native-locks";

// One locked handle per backup root, and the identity locks; dropping it
// releases them all.
class HomeLock {
 public:
  HomeLock(std::vector<platform::LockedFile> handles, std::vector<platform::LockedFile> identity)
      : handles_(std::move(handles)), identity_(std::move(identity)) {}
  // How many backup roots hold the home's lock.
  std::size_t size() const { return handles_.size(); }

 private:
  std::vector<platform::LockedFile> handles_;
  std::vector<platform::LockedFile> identity_;
};

// The lock file's name: the SHA-256 of the home path's text (UTF-8, anything
// else replaced by U+FFFD) and ".lock". Two spellings of one directory give two
// names; callers pass homes in the validated form.
std::string home_lock_file_name(const std::filesystem::path& home);

// Locks the home in `<root>/native-locks` of one root.
Result<platform::LockedFile> lock_home_dir(const std::filesystem::path& home, const std::filesystem::path& root);

// The keys under which a home is locked by identity, whatever path names it (two
// data directories, a bind mount): for the home and for every folder above it
// that exists, that folder's device and inode with the path from it down to the
// home. Two paths to one home share the key of the nearest folder that exists
// under both, even while the home itself is still to be made.
Result<std::vector<std::string>> home_identity_keys(const std::filesystem::path& home);

// Locks the home in every backup root of the data directory, in order (so that
// older installations, which lock there by the home's text, are kept away), then
// under each identity key in the per-user identity folder; at the first failure
// the locks already taken are released.
Result<HomeLock> lock_home(const std::filesystem::path& home, const std::filesystem::path& data_dir,
                           const BackupRootSettings& settings);

}  // namespace tavro::engine
