#include "agents/codex/codex_running.h"

#include "core/local_error.h"
#include "core/path_components.h"
#include "platform/process_count.h"

namespace tavro::agents::codex {

std::optional<std::uint32_t> count_codex_processes() { return platform::count_processes_named(kCodexProcessNames); }

CodexRunningProbe system_codex_running_probe(std::function<std::optional<std::filesystem::path>()> codex_default_home) {
  return CodexRunningProbe{std::move(codex_default_home), &count_codex_processes};
}

engine::RunningAgentCheck codex_running_check(CodexRunningProbe probe) {
  return [probe = std::move(probe)](const std::filesystem::path& home) -> Status {
    const std::optional<std::filesystem::path> codex_home =
        probe.codex_default_home ? probe.codex_default_home() : std::nullopt;
    if (!codex_home || !same_path_components(home, *codex_home)) return {};
    const std::optional<std::uint32_t> count =
        probe.count_codex_processes ? probe.count_codex_processes() : std::nullopt;
    if (!count) return fail(local_error("process_check_failed", "Unable to verify Codex processes"));
    if (*count > 0) {
      return fail(local_error("agent_running", "Close Codex before changing its default data directory"));
    }
    return {};
  };
}

}  // namespace tavro::agents::codex
