/*
 * Supplies the POSIX side of finding a program: path lists are split and joined by shared rules,
 * and a folder gives one candidate, the name as it stands with no extension added.
 */
#include "platform/executable_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/search_path_rules.h"

namespace tavro::platform {

std::vector<std::string> split_search_path_list(std::string_view text) { return split_posix_path_list(text); }

std::optional<std::string> join_search_path_list(const std::vector<std::string>& entries) {
  return join_posix_path_list(entries);
}

std::vector<std::filesystem::path> executable_candidates(const std::filesystem::path& folder, std::string_view name) {
  return {folder / std::string(name)};
}

bool is_executable_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // AT_EACCESS asks for the effective user. Directories can carry execute permission too, hence
  // the check for a regular file first.
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace tavro::platform
