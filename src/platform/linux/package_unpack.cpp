#include "platform/package_unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform {
namespace {

constexpr mode_t kFolderMode = 0755;

IoError last_error() { return io_error_from_errno(errno); }

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Result<Descriptor, IoError> open_folder_at(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(last_error());
  return Descriptor(fd);
}

// The folder `name` inside `parent`, made when missing; an entry of another kind
// there, a link included, fails.
Result<Descriptor, IoError> folder_at(int parent, const std::string& name) {
  const bool made = ::mkdirat(parent, name.c_str(), kFolderMode) == 0;
  if (!made && errno != EEXIST) return fail(last_error());
  TAVRO_ASSIGN(Descriptor folder, open_folder_at(parent, name.c_str()));
  if (made && (::fchmod(folder.get(), kFolderMode) != 0 || ::fsync(parent) != 0)) return fail(last_error());
  return folder;
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    parts.emplace_back(path.substr(0, slash));
    path.remove_prefix(std::min(slash + 1, path.size()));
  }
  return parts;
}

Result<void, IoError> write_new_file(int parent, const std::string& name, std::string_view bytes, mode_t mode) {
  const int fd = ::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(last_error());
  Descriptor file(fd);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // The umask does not decide the modes of the program's own files.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return fail(last_error());
  return {};
}

Result<void, IoError> unpack_entry(int root, const PackageArchive& archive, const ArchiveEntry& entry) {
  const auto parts = components(entry.path);
  Descriptor parent;
  int at = root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    TAVRO_ASSIGN(parent, folder_at(at, parts[i]));
    at = parent.get();
  }
  const std::string& name = parts.back();
  if (entry.kind == ArchiveEntry::Kind::Directory) {
    TAVRO_ASSIGN(Descriptor folder, folder_at(at, name));
    return {};
  }
  const mode_t mode = (entry.mode & 0111) != 0 ? 0755 : 0644;
  TAVRO_TRY(write_new_file(at, name, archive.data(entry), mode));
  if (::fsync(at) != 0) return fail(last_error());
  return {};
}

}  // namespace

Result<void, IoError> unpack_package_archive(const PackageArchive& archive, const std::filesystem::path& folder) {
  TAVRO_ASSIGN(Descriptor root, open_folder_at(AT_FDCWD, folder.c_str()));
  for (const auto& entry : archive.entries) TAVRO_TRY(unpack_entry(root.get(), archive, entry));
  if (::fsync(root.get()) != 0) return fail(last_error());
  return {};
}

}  // namespace tavro::platform
