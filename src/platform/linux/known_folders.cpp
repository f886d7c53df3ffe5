#include "platform/known_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tavro::platform {
namespace {

Result<std::filesystem::path> home_from_passwd() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return fail(std::string("the user's home folder cannot be determined"));
  }
  return std::filesystem::path(found->pw_dir);
}

// XDG_DATA_HOME when it is an absolute path (a relative one is ignored), else ~/.local/share.
Result<std::filesystem::path> xdg_data_home() {
  const char* value = std::getenv("XDG_DATA_HOME");
  if (value != nullptr && value[0] == '/') return std::filesystem::path(value);
  TAVRO_ASSIGN(auto home, profile_dir());
  return home / ".local" / "share";
}

}  // namespace

Result<std::filesystem::path> profile_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home);
  return home_from_passwd();
}

Result<std::filesystem::path> roaming_app_data_dir() { return xdg_data_home(); }
Result<std::filesystem::path> local_app_data_dir() { return xdg_data_home(); }

Result<std::filesystem::path> app_data_dir(std::string_view identifier) {
  TAVRO_ASSIGN(auto base, roaming_app_data_dir());
  return base / std::string(identifier);
}

std::filesystem::path user_locks_dir(std::string_view identifier) {
  const std::string uid = std::to_string(::getuid());
  const std::filesystem::path runtime = std::filesystem::path("/run/user") / uid;
  struct stat info {};
  if (::lstat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()) {
    return runtime / (std::string(identifier) + "-home-locks");
  }
  return std::filesystem::path("/tmp") / (std::string(identifier) + "-home-locks-" + uid);
}

}  // namespace tavro::platform
