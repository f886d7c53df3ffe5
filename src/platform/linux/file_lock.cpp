#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tavro::platform {

FileLock::~FileLock() {
  if (handle_ >= 0) ::close(handle_);  // closing the file releases its lock
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

Result<FileLock, IoError> lock_file_exclusive(const std::filesystem::path& path, std::uint32_t permissions) {
  const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                            static_cast<mode_t>(permissions & 0777));
  if (handle < 0) return fail(io_error_from_errno(errno));
  FileLock lock(handle);
  while (::flock(handle, LOCK_EX) != 0) {
    if (errno != EINTR) return fail(io_error_from_errno(errno));
  }
  return lock;
}

}  // namespace tavro::platform
