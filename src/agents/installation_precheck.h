// The two pieces at the edges of the dispatcher that rest on discovery, versions
// and backups: the installation check before a connection preview, and the
// additions to every detect answer.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "agents/agent_environment.h"
#include "core/json.h"
#include "core/result.h"
#include "engine/agent_steps.h"
#include "engine/backup_roots.h"

namespace tavro::agents {

// Nothing when the payload's agent is installed so that it can be connected:
// its desktop application is found, or its command-line program is found and
// its "--version" probe neither fails to start nor fails. Else a local error
// string; an id outside the seven is "unsupported_agent: Unknown client".
Status check_agent_installed(const Json& payload, const AgentEnvironment& environment);

// The program `name` looked up on the extended search path, then checked.
Status check_cli_by_name(std::string_view name, const AgentEnvironment& environment);
// The program that the lookup found (or none) may be used: it is there and its
// probe did not fail to start or fail. A probe past its deadline, or with output
// that names no version, passes.
Status check_cli_runs(const std::optional<std::filesystem::path>& program, const AgentEnvironment& environment);

// The detect answer with `restoreBackupId` (the newest restorable connection
// backup of the answer's agent and home, or null) and, for the Codex desktop
// client, `comparisonVersion` (the Store version of the application at its
// `installPath`, or null) set; every other key stays.
Result<Json> extend_detect_answer(Json answer, const std::filesystem::path& data_dir,
                                  const engine::BackupRootSettings& roots, const engine::AgentSteps& steps,
                                  const AgentEnvironment& environment);

}  // namespace tavro::agents
