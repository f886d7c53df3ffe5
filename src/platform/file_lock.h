// Exclusive locks on lock files between processes. A lock belongs to one open
// handle: a second handle on the same file, in this process or another, is
// refused while the first holds it. Closing the handle (or the process ending)
// releases the lock. No lock handle ever reaches a child process.
#pragma once

#include <filesystem>

#include "core/local_error.h"
#include "core/result.h"

namespace tavro::platform {

class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile();
  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  bool is_locked() const { return handle_ >= 0; }

 private:
  friend struct LockedFileAccess;
  explicit LockedFile(int handle) : handle_(handle) {}
  int handle_ = -1;
};

struct LockFailure {
  enum class Reason {
    Open,  // the lock file could not be opened or created
    Busy,  // another handle holds the lock, or the lock could not be taken
  };
  Reason reason = Reason::Open;
  IoError error;
};

// Opens the lock file for reading and writing (created with owner-only
// permissions when missing, never truncated) and takes its exclusive lock
// without waiting.
Result<LockedFile, LockFailure> try_lock_file(const std::filesystem::path& path);

}  // namespace tavro::platform
