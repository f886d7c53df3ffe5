/*
 * Wraps the system calls for files and directories, so that callers deal with a File or a Result
 * instead of descriptors and errno. Metadata, identity and stamp queries by path report a missing
 * entry as an empty optional, apart from real failures. A File owns one descriptor, taken over
 * through FileAccess, and closes it on destruction. To replace a file durably the pieces go in
 * this order: create_new_file, write_all, sync, close, rename_replacing, then sync_directory on
 * the folder.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <string>

namespace tavro::platform {

// Lets the free functions here reach the private parts of File, so that wrapping a raw descriptor
// stays out of its public interface.
struct FileAccess {
  static File adopt(int handle) { return File(handle); }
  static int handle(const File& file) { return file.handle_; }
};

namespace {

// Leaves out the set-user-ID, set-group-ID and sticky bits, both when reading a mode and when
// setting one.
constexpr std::uint32_t kPermissionBits = 0777;

// Must be called before anything else that could change errno.
IoError last_error() { return io_error_from_errno(errno); }

// ENOTDIR also means absent: if a is a regular file, a/b cannot exist.
bool is_not_found(int errnum) { return errnum == ENOENT || errnum == ENOTDIR; }

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

// A mode of 0104755 gives kind Regular and permissions 0755.
EntryMetadata metadata_of(const struct stat& info) {
  EntryMetadata meta;
  meta.kind = kind_of(info.st_mode);
  meta.size = static_cast<std::uint64_t>(info.st_size);
  meta.permissions = static_cast<std::uint32_t>(info.st_mode) & kPermissionBits;
  return meta;
}

FileStamp stamp_of(const struct stat& info) {
  FileStamp stamp;
  stamp.identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  // Seconds and nanoseconds become one number: 5 s and 7 ns give 5000000007.
  stamp.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  // The change time also moves when permissions are altered, and unlike the modification time it
  // cannot be set through the usual calls.
  stamp.changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
  return stamp;
}

// follow decides what a link to nothing looks like: stat finds no target and gives an empty
// optional, while lstat finds the link and reports its kind.
Result<std::optional<EntryMetadata>, IoError> metadata(const std::filesystem::path& path, bool follow) {
  struct stat info {};
  const int rc = follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (rc != 0) {
    if (is_not_found(errno)) return std::optional<EntryMetadata>();
    return fail(last_error());
  }
  return std::optional<EntryMetadata>(metadata_of(info));
}

}  // namespace

Result<std::optional<EntryMetadata>, IoError> entry_metadata(const std::filesystem::path& path) {
  return metadata(path, false);
}

Result<std::optional<EntryMetadata>, IoError> target_metadata(const std::filesystem::path& path) {
  return metadata(path, true);
}

// Follows links, so a link and its target, like two hard links of one file, give the same
// identity.
Result<std::optional<FileIdentity>, IoError> file_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (is_not_found(errno)) return std::optional<FileIdentity>();
    return fail(last_error());
  }
  return std::optional<FileIdentity>(
      FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
}

// Describes a link itself, not its target, in contrast to file_identity.
Result<std::optional<FileStamp>, IoError> entry_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (is_not_found(errno)) return std::optional<FileStamp>();
    return fail(last_error());
  }
  return std::optional<FileStamp>(stamp_of(info));
}

// An existing directory is checked, never altered: with mode 0750, 0750 & 077 leaves 050, and the
// call fails with EPERM.
Result<void, IoError> ensure_private_directory(const std::filesystem::path& path) {
  TAVRO_TRY(create_directories(path, 0700));
  struct stat info {};
  // create_directories accepts a link to a directory; lstat sees the link itself, so it is refused
  // here.
  if (::lstat(path.c_str(), &info) != 0) return fail(last_error());
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    return fail(io_error_from_errno(EPERM));
  }
  return {};
}

Result<std::filesystem::path, IoError> canonical_path(const std::filesystem::path& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter. It
  // fails if part of the path does not exist.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return fail(last_error());
  return std::filesystem::path(resolved.get());
}

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool is_writable(const std::filesystem::path& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// An error from this close is lost; callers who need to know call close() first.
File::~File() {
  if (handle_ >= 0) ::close(handle_);
}

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  // Without this check a self-move would close the descriptor and lose it.
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

// Does a single read, repeated only if a signal interrupts it. The count may be below size, and 0
// for a nonzero size means the end of the file.
Result<std::size_t, IoError> File::read(void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(handle_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(last_error());
  }
}

// A short total means the end of the file, not a failure: asked for 16 bytes of a 10-byte file, it
// may get 10, then 0, and returns 10.
Result<std::size_t, IoError> File::read_full(void* buffer, std::size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < size) {
    TAVRO_ASSIGN(const std::size_t got, read(bytes + total, size - total));
    if (got == 0) break;
    total += got;
  }
  return total;
}

// pread leaves the file position alone, so these reads do not disturb read or read_full.
Result<std::size_t, IoError> File::read_full_at(std::uint64_t offset, void* buffer, std::size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < size) {
    // off_t is signed, so a larger offset would turn negative in the cast; it is treated as lying
    // past the end.
    if (offset + total > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
    const ssize_t got = ::pread(handle_, bytes + total, size - total, static_cast<off_t>(offset + total));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(last_error());
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

Result<std::uint64_t, IoError> File::size() const {
  struct stat info {};
  if (::fstat(handle_, &info) != 0) return fail(last_error());
  return static_cast<std::uint64_t>(info.st_size);
}

Result<FileStamp, IoError> File::stamp() const {
  struct stat info {};
  if (::fstat(handle_, &info) != 0) return fail(last_error());
  return stamp_of(info);
}

// write may take only part: if 4 of 10 bytes go out, the next round starts with the remaining 6.
// After a failure, earlier parts may already be in the file.
Result<void, IoError> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(handle_, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return fail(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

// Covers the file's content and metadata, but not its name in the folder; that takes
// sync_directory.
Result<void, IoError> File::sync() {
  if (::fsync(handle_) != 0) return fail(last_error());
  return {};
}

// Starts writing the range out without waiting for it to finish and without flushing metadata, so
// it cannot stand in for sync. A length of 0 means up to the end of the file.
Result<void, IoError> File::start_writeback(std::uint64_t offset, std::uint64_t length) {
  if (::sync_file_range(handle_, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE) !=
      0) {
    return fail(last_error());
  }
  return {};
}

Result<void, IoError> File::set_permissions(std::uint32_t permissions) {
  if (::fchmod(handle_, static_cast<mode_t>(permissions & kPermissionBits)) != 0) return fail(last_error());
  return {};
}

Result<void, IoError> File::close() {
  if (handle_ < 0) return {};
  const int handle = handle_;
  // Cleared before closing, so the destructor cannot close the number again after another open has
  // reused it. A second close() finds -1 and succeeds.
  handle_ = -1;
  // The descriptor is gone whatever close answers; EINTR must not lead to a retry.
  if (::close(handle) != 0 && errno != EINTR) return fail(last_error());
  return {};
}

Result<File, OpenFailure> open_regular_file(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO in the file's place cannot hold the open up;
  // its type is checked on the open descriptor, so nothing can swap it in between.
  const int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) {
    if (errno == ELOOP) {
      // With O_NOFOLLOW this is the final link itself (a loop on the way also reads
      // so; either way the path leads through a link that is not followed).
      return fail(OpenFailure{OpenFailure::Reason::Link, last_error()});
    }
    return fail(OpenFailure{OpenFailure::Reason::Io, last_error()});
  }
  // From here on each early return closes the descriptor, and last_error() has read errno before
  // that happens.
  File file = FileAccess::adopt(handle);
  struct stat info {};
  if (::fstat(handle, &info) != 0) return fail(OpenFailure{OpenFailure::Reason::Io, last_error()});
  // No system call failed here, so the error stays empty and the reason says it all.
  if (!S_ISREG(info.st_mode)) return fail(OpenFailure{OpenFailure::Reason::NotRegular, IoError{}});
  // O_NONBLOCK was wanted for the open alone; the other flags are kept.
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return fail(OpenFailure{OpenFailure::Reason::Io, last_error()});
  }
  return file;
}

Result<File, IoError> create_new_file(const std::filesystem::path& path, std::uint32_t permissions) {
  // With O_EXCL an existing name, even a link to nothing, makes the open fail. The file is
  // therefore new, and the unlink below removes only what this call made.
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                            static_cast<mode_t>(permissions & kPermissionBits));
  if (handle < 0) return fail(last_error());
  File file = FileAccess::adopt(handle);
  // The umask may have taken bits away; the file gets exactly what was asked.
  if (auto set = file.set_permissions(permissions); !set) {
    (void)::unlink(path.c_str());
    return set.failure();
  }
  return file;
}

// The new name switches in one step, so readers see either the old file or the new one. Both paths
// must be on the same file system.
Result<void, IoError> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(last_error());
  return {};
}

Result<void, IoError> sync_directory(const std::filesystem::path& directory) {
  const int handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return fail(last_error());
  File dir = FileAccess::adopt(handle);
  // Some file systems cannot flush a directory; that is not a failure of the write.
  if (::fsync(handle) != 0 && errno != EINVAL && errno != ENOTSUP) return fail(last_error());
  return dir.close();
}

// A missing file is a failure here, not a success.
Result<void, IoError> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return fail(last_error());
  return {};
}

// Works from the top down by recursion: for a/b/c with only a present, it makes a/b and then
// a/b/c. New parents get the same permissions, less the umask; existing directories keep theirs.
Result<void, IoError> create_directories(const std::filesystem::path& path, std::uint32_t permissions) {
  TAVRO_ASSIGN(const auto existing, target_metadata(path));
  if (existing) {
    if (existing->kind == EntryKind::Directory) return {};
    return fail(io_error_from_errno(ENOTDIR));
  }
  const std::filesystem::path parent = path.parent_path();
  // The recursion ends at an empty parent, as for a single relative name, or at the root, which is
  // its own parent.
  if (!parent.empty() && parent != path) TAVRO_TRY(create_directories(parent, permissions));
  if (::mkdir(path.c_str(), static_cast<mode_t>(permissions & kPermissionBits)) != 0) {
    if (errno != EEXIST) return fail(last_error());
    // Made by someone else meanwhile: fine when it is a directory.
    TAVRO_ASSIGN(const auto made, target_metadata(path));
    // Also reached for a link to nothing: mkdir says EEXIST, yet target_metadata finds no target.
    if (!made || made->kind != EntryKind::Directory) return fail(io_error_from_errno(ENOTDIR));
  }
  return {};
}

}  // namespace tavro::platform
