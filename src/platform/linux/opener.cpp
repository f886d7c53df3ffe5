#include "platform/opener.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/detached_process.h"
#include "platform/executable_lookup.h"

namespace tavro::platform {
namespace {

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

Result<DetachedChild> start_located(const std::string& program, const std::vector<std::string>& args) {
  const auto located = locate(program);
  if (!located) return fail(program + " could not be started: " + std::strerror(ENOENT));
  ProcessCommand command;
  command.program = *located;
  command.arguments = args;
  auto child = start_detached_process(command);
  if (!child) return fail(program + " could not be started: " + child.error());
  return std::move(child).value();
}

class XdgOpener final : public Opener {
 public:
  explicit XdgOpener(std::chrono::milliseconds verdict_wait) : verdict_wait_(verdict_wait) {}

  Status open(std::string_view target) override {
    TAVRO_ASSIGN(DetachedChild child, start_located(kProgram, {std::string(target)}));
    const std::optional<int> exit_code = child.wait_for(verdict_wait_);
    if (!exit_code) {
      reap_in_background(child);
      return {};
    }
    if (*exit_code != 0) return fail(std::string(kProgram) + " failed with exit status " + std::to_string(*exit_code));
    return {};
  }

 private:
  static constexpr const char* kProgram = "xdg-open";
  std::chrono::milliseconds verdict_wait_;
};

}  // namespace

Opener& system_opener() {
  static XdgOpener opener(kOpenerVerdictWait);
  return opener;
}

std::unique_ptr<Opener> make_system_opener(std::chrono::milliseconds verdict_wait) {
  return std::make_unique<XdgOpener>(verdict_wait);
}

Status start_detached(const std::string& program, const std::vector<std::string>& args) {
  TAVRO_ASSIGN(DetachedChild child, start_located(program, args));
  // Nobody waits for it; it is reaped so that it leaves no zombie.
  reap_in_background(child);
  return {};
}

}  // namespace tavro::platform
