// Refusing to change files that an agent is using: no target may be held open by
// another process, and Codex must not run while its own default data directory
// is changed. A snapshot; the apply repeats it before it writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "core/result.h"

namespace tavro::engine {

// What the check needs to know about Codex, wired by the shell.
struct AgentRunningProbe {
  // Codex's default data directory (CODEX_HOME when usable, else the user home's
  // ".codex"), in canonical form when it has one; nothing without a user home.
  std::function<std::optional<std::filesystem::path>()> codex_default_home;
  // How many Codex processes run; nothing when that cannot be told.
  std::function<std::optional<std::uint32_t>()> count_codex_processes;
};

// The program names of Codex's processes, compared ignoring ASCII case.
inline constexpr std::string_view kCodexProcessNames[] = {"Codex", "codex", "ChatGPT"};

// The count of running processes named as Codex's are.
std::optional<std::uint32_t> count_codex_processes();

// The probe of the running system, given how to find Codex's default directory.
AgentRunningProbe system_agent_running_probe(
    std::function<std::optional<std::filesystem::path>()> codex_default_home);

// "agent_running: Target data files are open; close the owning app and retry"
// when another process holds a target open; "agent_running: Close Codex before
// changing its default data directory" when `home` is Codex's default directory
// (the same components, exactly) and Codex runs; "process_check_failed: ..." when
// either cannot be told.
Status check_agent_not_running(const AgentRunningProbe& probe, const std::filesystem::path& home,
                               std::span<const std::filesystem::path> targets);

}  // namespace tavro::engine
