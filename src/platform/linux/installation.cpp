#include "platform/installation.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "platform/files.h"

namespace tavro::platform {
namespace {

IoError last_error() { return io_error_from_errno(errno); }

bool is_link(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string random_suffix() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (std::uint64_t bits = random(), i = 0; i < 12; ++i, bits >>= 4) suffix += kDigits[bits & 15];
  return suffix;
}

// The version folder that a link of the installation names ("versions/<name>").
std::optional<std::string> linked_version(const std::filesystem::path& link) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink(link, error);
  if (error || target.parent_path() != "versions") return std::nullopt;
  std::string name = target.filename().string();
  if (!is_version_folder_name(name)) return std::nullopt;
  return name;
}

}  // namespace

bool is_version_folder_name(std::string_view name) {
  return !name.empty() && !name.starts_with('.') && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<Installation> find_installation(const std::filesystem::path& executable) {
  auto program = canonical_path(executable);
  if (!program || program->filename() != kInstalledProgramName) return std::nullopt;
  const auto folder = program->parent_path();
  if (folder.parent_path().filename() != "versions") return std::nullopt;
  Installation installation{folder.parent_path().parent_path(), folder.filename().string()};
  if (!is_link(installation.current_link())) return std::nullopt;
  auto current = canonical_path(installation.current_link());
  if (!current || *current != folder) return std::nullopt;
  return installation;
}

Result<std::filesystem::path, IoError> make_unpack_folder(const Installation& installation) {
  std::string folder = (installation.versions() / ".incoming-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return fail(last_error());
  return std::filesystem::path(folder);
}

Result<void, IoError> place_version_folder(const Installation& installation, const std::filesystem::path& unpacked,
                                           std::string_view name, const std::filesystem::path& trash) {
  const auto destination = installation.version_folder(name);
  struct stat info {};
  if (::lstat(destination.c_str(), &info) == 0) {
    TAVRO_TRY(rename_replacing(destination, trash / ("replaced-" + random_suffix())));
  } else if (errno != ENOENT) {
    return fail(last_error());
  }
  TAVRO_TRY(rename_replacing(unpacked, destination));
  return sync_directory(installation.versions());
}

Result<void, IoError> point_link(const std::filesystem::path& link, const std::filesystem::path& target) {
  const auto folder = link.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto fresh = folder / ("." + link.filename().string() + "-" + random_suffix());
    if (::symlink(target.c_str(), fresh.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return fail(last_error());
    }
    if (auto renamed = rename_replacing(fresh, link); !renamed) {
      (void)::unlink(fresh.c_str());
      return renamed;
    }
    return sync_directory(folder);
  }
  return fail(io_error_from_errno(EEXIST));
}

Result<void, IoError> remove_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) return fail(IoError{error});
  return {};
}

void remove_previous_version(const Installation& installation) {
  if (!is_link(installation.previous_link())) return;
  const auto previous = linked_version(installation.previous_link());
  if (previous && *previous != installation.current) {
    if (!remove_folder(installation.version_folder(*previous))) return;  // tried again at the next start
  }
  (void)::unlink(installation.previous_link().c_str());
}

}  // namespace tavro::platform
