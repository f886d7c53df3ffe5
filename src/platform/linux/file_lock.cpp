/*
 * Holds an exclusive lock on a file for as long as a LockedFile lives. Both locking functions
 * create the file if needed, wrap its descriptor and then take the lock; one gives up at once, the
 * other waits. The lock is advisory, so it binds only those who also ask for it, and the file
 * stays on disk after release.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tavro::platform {

struct LockedFileAccess {
  static LockedFile adopt(int handle) { return LockedFile(handle); }
};

namespace {

int open_lock_file(const std::filesystem::path& path, std::uint32_t permissions) {
  // O_NOFOLLOW refuses a link as the last part of the path. O_CLOEXEC keeps the descriptor out of
  // programs started by exec, which would otherwise keep the lock held.
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                static_cast<mode_t>(permissions & 0777));
}

// flock belongs to the open file description, so a second open of the same file
// in this process meets the lock as one in another process does.
int take_lock(int handle, int operation) {
  int rc;
  do {
    rc = ::flock(handle, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

LockedFile::~LockedFile() {
  if (handle_ >= 0) ::close(handle_);  // closing the file releases its lock
}

LockedFile::LockedFile(LockedFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

Result<LockedFile, LockFailure> try_lock_file(const std::filesystem::path& path) {
  const int handle = open_lock_file(path, 0600);
  if (handle < 0) return fail(LockFailure{LockFailure::Reason::Open, io_error_from_errno(errno)});
  // Adopted before locking, so that a failed attempt closes the descriptor on return.
  LockedFile file = LockedFileAccess::adopt(handle);
  if (take_lock(handle, LOCK_EX | LOCK_NB) != 0) {
    return fail(LockFailure{LockFailure::Reason::Busy, io_error_from_errno(errno)});
  }
  return file;
}

// The permissions matter only when this call creates the file, and the umask can still reduce
// them.
Result<LockedFile, IoError> lock_file_exclusive(const std::filesystem::path& path, std::uint32_t permissions) {
  const int handle = open_lock_file(path, permissions);
  if (handle < 0) return fail(io_error_from_errno(errno));
  LockedFile file = LockedFileAccess::adopt(handle);
  if (take_lock(handle, LOCK_EX) != 0) return fail(io_error_from_errno(errno));
  return file;
}

}  // namespace tavro::platform
