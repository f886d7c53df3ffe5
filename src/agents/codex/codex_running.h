// Codex must not run while its own default data directory is changed: it keeps
// its state there open and writes it back. The check the shell wires into the
// change engine and the previews.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/agent_running.h"

namespace tavro::agents::codex {

// What the check needs to know about Codex.
struct CodexRunningProbe {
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
CodexRunningProbe system_codex_running_probe(std::function<std::optional<std::filesystem::path>()> codex_default_home);

// "agent_running: Close Codex before changing its default data directory" when
// the home is Codex's default directory (the same components, exactly) and
// Codex runs; "process_check_failed: Unable to verify Codex processes" when that
// cannot be told; nothing for any other home (Codex is then not asked about).
engine::RunningAgentCheck codex_running_check(CodexRunningProbe probe);

}  // namespace tavro::agents::codex
