#include "engine/agent_running.h"

#include "core/local_error.h"
#include "engine/path_components.h"
#include "platform/open_file_probe.h"
#include "platform/process_count.h"

namespace tavro::engine {

std::optional<std::uint32_t> count_codex_processes() {
  return platform::count_processes_named(kCodexProcessNames);
}

AgentRunningProbe system_agent_running_probe(
    std::function<std::optional<std::filesystem::path>()> codex_default_home) {
  return AgentRunningProbe{std::move(codex_default_home), &count_codex_processes};
}

Status check_agent_not_running(const AgentRunningProbe& probe, const std::filesystem::path& home,
                               std::span<const std::filesystem::path> targets) {
  const std::optional<std::filesystem::path> codex_home =
      probe.codex_default_home ? probe.codex_default_home() : std::nullopt;

  auto open = platform::first_file_open_elsewhere(targets);
  if (!open) return fail(with_io_error_context("process_check_failed", open.error()));
  if (open->has_value()) {
    return fail(local_error("agent_running", "Target data files are open; close the owning app and retry"));
  }

  if (!codex_home || !same_path_components(home, *codex_home)) return {};
  const std::optional<std::uint32_t> count =
      probe.count_codex_processes ? probe.count_codex_processes() : std::nullopt;
  if (!count) return fail(local_error("process_check_failed", "Unable to verify Codex processes"));
  if (*count > 0) return fail(local_error("agent_running", "Close Codex before changing its default data directory"));
  return {};
}

}  // namespace tavro::engine
