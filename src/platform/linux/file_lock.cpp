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

LockedFile::~LockedFile() {
  if (handle_ >= 0) ::close(handle_);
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
  const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (handle < 0) return fail(LockFailure{LockFailure::Reason::Open, io_error_from_errno(errno)});
  LockedFile file = LockedFileAccess::adopt(handle);
  // flock belongs to the open file description, so a second open of the same
  // file in this process is refused as well as one in another process.
  int rc;
  do {
    rc = ::flock(handle, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return fail(LockFailure{LockFailure::Reason::Busy, io_error_from_errno(errno)});
  return file;
}

}  // namespace tavro::platform
