#include "platform/opener.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/detached_process.h"
#include "platform/executable_lookup.h"

namespace tavro::platform {
namespace {

class XdgOpener final : public Opener {
 public:
  Status open(std::string_view target) override { return start_detached("xdg-open", {std::string(target)}); }
};

// The program as given when it names a path, else the first executable of that
// name on an absolute entry of PATH.
std::optional<std::filesystem::path> locate(const std::string& program) {
  if (program.find('/') != std::string::npos) return std::filesystem::path(program);
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  for (const auto& entry : split_search_path_list(path)) {
    if (entry.empty() || entry.front() != '/') continue;
    for (const auto& candidate : executable_candidates(entry, program)) {
      if (is_executable_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

Opener& system_opener() {
  static XdgOpener opener;
  return opener;
}

Status start_detached(const std::string& program, const std::vector<std::string>& args) {
  const auto located = locate(program);
  if (!located) return fail(program + " could not be started: " + std::strerror(ENOENT));
  ProcessCommand command;
  command.program = *located;
  command.arguments = args;
  auto child = start_detached_process(command);
  if (!child) return fail(program + " could not be started: " + child.error());
  // Reaped in the background so it leaves no zombie; nobody waits for it.
  std::thread([child = std::move(*child)]() mutable { child.wait(); }).detach();
  return {};
}

}  // namespace tavro::platform
