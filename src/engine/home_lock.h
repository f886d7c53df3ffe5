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

// One locked handle per backup root; dropping it releases them all.
class HomeLock {
 public:
  explicit HomeLock(std::vector<platform::LockedFile> handles) : handles_(std::move(handles)) {}
  std::size_t size() const { return handles_.size(); }

 private:
  std::vector<platform::LockedFile> handles_;
};

// The lock file's name: the SHA-256 of the home path's text (UTF-8, anything
// else replaced by U+FFFD) and ".lock". Two spellings of one directory give two
// names; callers pass homes in the validated form.
std::string home_lock_file_name(const std::filesystem::path& home);

// Locks the home in `<root>/native-locks` of one root.
Result<platform::LockedFile> lock_home_dir(const std::filesystem::path& home, const std::filesystem::path& root);

// Locks the home in every backup root of the data directory, in order; at the
// first failure the locks already taken are released.
Result<HomeLock> lock_home(const std::filesystem::path& home, const std::filesystem::path& data_dir,
                           const BackupRootSettings& settings);

}  // namespace tavro::engine
