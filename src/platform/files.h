// The file-system calls that the change engine builds on. None of them follows a
// link where a link would be refused, and every failure is an error value that
// keeps the operating system's own error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/local_error.h"
#include "core/result.h"

namespace tavro::platform {

enum class EntryKind { Regular, Directory, Link, Other };

struct EntryMetadata {
  EntryKind kind = EntryKind::Other;
  std::uint64_t size = 0;
  std::uint32_t permissions = 0;  // the rwx bits for owner, group and others
};

// Metadata of the entry itself: a link is reported as a link, never followed.
// Nothing (not an error) when no such entry exists or a directory on the way is
// missing; every other failure is an error.
Result<std::optional<EntryMetadata>, IoError> entry_metadata(const std::filesystem::path& path);
// Metadata of what the path names, following links; nothing when that does not exist.
Result<std::optional<EntryMetadata>, IoError> target_metadata(const std::filesystem::path& path);

// What names one file whatever path reaches it (a bind mount, another spelling).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// The identity of what the path names, following links; nothing when it does not exist.
Result<std::optional<FileIdentity>, IoError> file_identity(const std::filesystem::path& path);

// What the file system tells about a file without reading it: which file it is,
// its size and when its content and its metadata last changed. Every write,
// truncation or replacement gives another stamp, except a change of the same
// size within the time stamps' resolution (a few milliseconds) of the stamp
// taken before it; a stamp that stayed is no proof of unchanged bytes, a stamp
// that moved is proof of a change or a touch.
struct FileStamp {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // content
  std::int64_t changed_ns = 0;   // metadata, which no program can set back
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of the entry itself (a link is not followed: its own stamp is not
// a regular file's); nothing when no such entry exists.
Result<std::optional<FileStamp>, IoError> entry_stamp(const std::filesystem::path& path);

// Makes the directory (and its missing ancestors) when it is missing, and checks
// that it is a directory of this user that nobody else may enter, never a link
// (EPERM otherwise): a shared place such as the temporary folder cannot then
// hold a folder someone else prepared.
Result<void, IoError> ensure_private_directory(const std::filesystem::path& path);

// The final, fully resolved absolute path of an existing entry (links followed).
Result<std::filesystem::path, IoError> canonical_path(const std::filesystem::path& path);

// True for a path that names its place without depending on a current directory.
bool is_absolute_path(std::string_view path);

// True when the process may write the entry at the path.
bool is_writable(const std::filesystem::path& path);

// An open file, closed when the object goes away.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return handle_ >= 0; }
  // Reads up to `size` bytes; 0 at the end of the file.
  Result<std::size_t, IoError> read(void* buffer, std::size_t size);
  // Reads until `size` bytes came or the file ended.
  Result<std::size_t, IoError> read_full(void* buffer, std::size_t size);
  // The same from the byte `offset` on, leaving the file position alone.
  Result<std::size_t, IoError> read_full_at(std::uint64_t offset, void* buffer, std::size_t size);
  // The file's size as the file system reports it.
  Result<std::uint64_t, IoError> size() const;
  // The stamp of the open file, whatever name it has now.
  Result<FileStamp, IoError> stamp() const;
  Result<void, IoError> write_all(std::string_view bytes);
  // Flushes the file's data and metadata to the disk.
  Result<void, IoError> sync();
  // Starts writing the data of this byte range to the disk without waiting for
  // it, so that a later sync() of a big file has little left to wait for.
  // Proves nothing: only sync() does.
  Result<void, IoError> start_writeback(std::uint64_t offset, std::uint64_t length);
  Result<void, IoError> set_permissions(std::uint32_t permissions);
  Result<void, IoError> close();

 private:
  friend struct FileAccess;
  explicit File(int handle) : handle_(handle) {}
  int handle_ = -1;
};

// Why a file could not be opened for reading.
struct OpenFailure {
  enum class Reason { Io, Link, NotRegular };
  Reason reason = Reason::Io;
  IoError error;  // meaningful for Reason::Io
};

// Opens an existing regular file for reading. A final link, a directory, a FIFO,
// a socket or a device is refused without being read (so it can never block).
Result<File, OpenFailure> open_regular_file(const std::filesystem::path& path);

// Creates a file that must not exist yet, for writing, with exactly these
// permissions (whatever the umask; a file whose permissions cannot be set is
// removed again); a link in its place is never followed.
Result<File, IoError> create_new_file(const std::filesystem::path& path, std::uint32_t permissions);

// Moves `from` over `to` in one step, replacing an existing `to` (a link there is
// replaced, not followed).
Result<void, IoError> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a directory's entries (a rename inside it) to the disk.
Result<void, IoError> sync_directory(const std::filesystem::path& directory);

Result<void, IoError> remove_file(const std::filesystem::path& path);

// Creates the directory and every missing ancestor; new ones get these permissions.
// An existing directory is fine; an existing entry that is not a directory is an error.
Result<void, IoError> create_directories(const std::filesystem::path& path, std::uint32_t permissions);

}  // namespace tavro::platform
