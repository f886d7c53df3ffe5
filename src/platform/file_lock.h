// Exclusive locks on lock files between processes. A lock belongs to one open
// handle: a second handle on the same file, in this process or another, is
// refused (or waits) while the first holds it. Closing the handle (or the process
// ending) releases the lock. No lock handle ever reaches a child process, and a
// link in the lock file's place is refused.
#pragma once

#include <cstdint>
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

// The same with these permissions for a new file, waiting for as long as another
// holder keeps the lock.
Result<LockedFile, IoError> lock_file_exclusive(const std::filesystem::path& path, std::uint32_t permissions);

}  // namespace tavro::platform
