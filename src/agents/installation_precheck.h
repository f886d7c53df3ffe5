// The two pieces at the edges of the dispatcher that rest on discovery, versions
// and backups: the installation check before a connection preview, and the
// additions to every detect answer. Until discovery and the backup lookup exist,
// both let the request and the answer pass unchanged.
#pragma once

#include <filesystem>

#include "core/json.h"
#include "core/result.h"

namespace tavro::agents {

// Nothing when the payload's agent may be connected, else a local error string.
Status check_agent_installed(const Json& payload);

// The detect answer with `restoreBackupId` and, for the Codex desktop client,
// `comparisonVersion` added.
Result<Json> extend_detect_answer(Json answer, const std::filesystem::path& data_dir);

}  // namespace tavro::agents
