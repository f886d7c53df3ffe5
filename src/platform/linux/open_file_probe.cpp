#include "platform/open_file_probe.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/proc_listing.h"

namespace tavro::platform {
namespace {

using FileKey = std::pair<dev_t, ino_t>;

// Every file that the process holds open, by device and inode. A process that
// ends meanwhile, or whose descriptors this user may not see, holds nothing
// that can be seen.
template <class OnOpen>
void for_each_open_file(pid_t pid, OnOpen&& on_open) {
  const std::string directory = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = ::opendir(directory.c_str());
  if (fds == nullptr) return;
  while (const dirent* entry = ::readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    struct stat info {};
    // stat follows the descriptor's link to the open file itself.
    if (::stat((directory + "/" + entry->d_name).c_str(), &info) != 0) continue;
    on_open(FileKey{info.st_dev, info.st_ino});
  }
  ::closedir(fds);
}

const char* text_of(const std::filesystem::path& path) { return path.c_str(); }
const char* text_of(const std::string& path) { return path.c_str(); }

template <class Path>
Result<std::optional<std::size_t>, IoError> first_open_file(std::span<const Path> paths, bool count_self) {
  // Each file with the index of its first path, sorted, so one pass over /proc
  // answers all: a pair of numbers per path, however many there are.
  std::vector<std::pair<FileKey, std::size_t>> wanted;
  wanted.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    struct stat info {};
    if (::stat(text_of(paths[i]), &info) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return fail(io_error_from_errno(errno));
    }
    wanted.emplace_back(FileKey{info.st_dev, info.st_ino}, i);
  }
  if (wanted.empty()) return std::optional<std::size_t>();
  std::sort(wanted.begin(), wanted.end());

  const auto ids = linux_proc::list_process_ids();
  if (!ids) return fail(io_error_from_errno(errno != 0 ? errno : EIO));
  const pid_t self = ::getpid();
  std::optional<std::size_t> first;
  for (const pid_t pid : *ids) {
    if (pid == self && !count_self) continue;
    for_each_open_file(pid, [&](const FileKey& key) {
      // The first entry of the key holds the lowest index of its paths.
      const auto it = std::lower_bound(wanted.begin(), wanted.end(), std::pair<FileKey, std::size_t>{key, 0});
      if (it != wanted.end() && it->first == key && (!first || it->second < *first)) first = it->second;
    });
  }
  return first;
}

}  // namespace

Result<std::optional<std::size_t>, IoError> first_file_open_elsewhere(std::span<const std::filesystem::path> paths) {
  return first_open_file(paths, false);
}

Result<std::optional<std::size_t>, IoError> first_file_open_elsewhere(std::span<const std::string> paths) {
  return first_open_file(paths, false);
}

Result<std::optional<std::size_t>, IoError> first_file_open_anywhere(std::span<const std::filesystem::path> paths) {
  return first_open_file(paths, true);
}

}  // namespace tavro::platform
