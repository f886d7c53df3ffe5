#include "engine/agent_running.h"

#include "core/local_error.h"
#include "platform/open_file_probe.h"

namespace tavro::engine {

namespace {

template <class Path>
Status check_not_running(const RunningAgentCheck& agents, const std::filesystem::path& home,
                         std::span<const Path> targets) {
  auto open = platform::first_file_open_elsewhere(targets);
  if (!open) return fail(with_io_error_context("process_check_failed", open.error()));
  if (open->has_value()) {
    return fail(local_error("agent_running", "Target data files are open; close the owning app and retry"));
  }
  if (!agents) return {};
  return agents(home);
}

}  // namespace

Status check_agent_not_running(const RunningAgentCheck& agents, const std::filesystem::path& home,
                               std::span<const std::filesystem::path> targets) {
  return check_not_running(agents, home, targets);
}

Status check_agent_not_running(const RunningAgentCheck& agents, const std::filesystem::path& home,
                               std::span<const std::string> targets) {
  return check_not_running(agents, home, targets);
}

}  // namespace tavro::engine
