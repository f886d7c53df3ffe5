#include "platform/linux/proc_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <map>
#include <set>
#include <string_view>

namespace tavro::platform::linux_proc {
namespace {

std::optional<pid_t> parse_pid(std::string_view text) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

// A small /proc file read whole; these files are far below the buffer size.
std::optional<std::string> read_proc_file(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return std::nullopt;
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<std::vector<pid_t>> list_process_ids() {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return std::nullopt;
  std::vector<pid_t> ids;
  while (const dirent* entry = ::readdir(dir)) {
    if (const auto pid = parse_pid(entry->d_name)) ids.push_back(*pid);
  }
  ::closedir(dir);
  return ids;
}

std::optional<pid_t> parent_of(pid_t pid) {
  const auto stat = read_proc_file(pid, "stat");
  if (!stat) return std::nullopt;
  // "pid (comm) state ppid ...": the name may hold blanks and parentheses, so the
  // fields are counted from the last closing parenthesis.
  const auto close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(*stat).substr(close + 1);
  if (rest.size() < 3 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
  rest.remove_prefix(3);
  const auto blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  pid_t parent = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + blank, parent);
  if (error != std::errc() || end != rest.data() + blank) return std::nullopt;
  return parent;
}

std::optional<std::string> command_name_of(pid_t pid) {
  auto name = read_proc_file(pid, "comm");
  if (name && !name->empty() && name->back() == '\n') name->pop_back();
  return name;
}

std::vector<pid_t> descendants_of(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (const auto ids = list_process_ids()) {
    for (const pid_t pid : *ids) {
      if (const auto parent = parent_of(pid)) children.emplace(*parent, pid);
    }
  }
  // The entries are read one after another, so a reused id could make the tree
  // look cyclic: each process is taken once.
  std::set<pid_t> seen{root};
  std::vector<pid_t> found;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      if (!seen.insert(it->second).second) continue;
      found.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return found;
}

}  // namespace tavro::platform::linux_proc
