/*
 * Lists a folder, removes single entries or whole trees, and makes temporary directories that
 * delete themselves. Failures travel back as an IoError, mostly built from errno before another
 * call can change it. TemporaryDirectory ties the parts together: create makes a folder below
 * temporary_folder, and the destructor of the object that still holds the path hands it to
 * remove_tree.
 */
#include "platform/directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

namespace tavro::platform {
namespace {

IoError last_error() { return io_error_from_errno(errno); }

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

// The kind the listing reports, asked of the entry itself where the file system
// does not report it.
Result<EntryKind, IoError> kind_of(int directory, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return EntryKind::Regular;
    case DT_DIR:
      return EntryKind::Directory;
    case DT_LNK:
      return EntryKind::Link;
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::Other;
  }
  struct stat info {};
  // AT_SYMLINK_NOFOLLOW keeps the answer about a link itself, in line with DT_LNK above.
  if (::fstatat(directory, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_error());
  return kind_of_mode(info.st_mode);
}

}  // namespace

Result<std::vector<DirectoryEntry>, IoError> list_directory(const std::filesystem::path& directory) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
  if (!dir) return fail(last_error());
  std::vector<DirectoryEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(last_error());
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    TAVRO_ASSIGN(const EntryKind kind, kind_of(::dirfd(dir.get()), *entry));
    // The name is copied, as the next readdir may overwrite entry. It is the bare name, without
    // the folder.
    entries.push_back(DirectoryEntry{std::filesystem::path(entry->d_name), kind});
  }
  return entries;
}

Result<void, IoError> remove_entry(const std::filesystem::path& path) {
  // unlink takes files and links. For a directory Linux answers EISDIR, and rmdir then removes it
  // only if it is empty.
  if (::unlink(path.c_str()) == 0) return {};
  if (errno != EISDIR) return fail(last_error());
  if (::rmdir(path.c_str()) != 0) return fail(last_error());
  return {};
}

// A missing path counts as success, because remove_all reports no error for it.
Result<void, IoError> remove_tree(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);  // removes links themselves, never what they name
  if (error) return fail(IoError{error});
  return {};
}

Result<TemporaryDirectory, IoError> TemporaryDirectory::create(std::string_view prefix) {
  // mkdtemp makes the directory with a fresh name, mode 0700, or fails.
  std::string name = (temporary_folder() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the six X characters in place, so name holds the real path
  // afterwards.
  if (::mkdtemp(name.data()) == nullptr) return fail(last_error());
  return TemporaryDirectory(std::filesystem::path(std::move(name)));
}

// The source keeps an empty path, so its destructor deletes nothing.
TemporaryDirectory::TemporaryDirectory(TemporaryDirectory&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TemporaryDirectory::~TemporaryDirectory() {
  if (!path_.empty()) (void)remove_tree(path_);
}

std::filesystem::path temporary_folder() {
  std::error_code error;
  auto folder = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : folder;
}

}  // namespace tavro::platform
