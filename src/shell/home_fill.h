// Filling in the agent's home folder when the page did not give one, before a
// local operation runs.
#pragma once

#include <filesystem>
#include <string_view>

#include "agents/agent_ids.h"
#include "core/json.h"
#include "core/result.h"
#include "shell/shell_services.h"

namespace tavro::shell {

// The agent id whose home is filled in when the payload names none.
inline constexpr std::string_view kDefaultHomeAgent = agents::kCodexDesktop;

// The fully resolved absolute form of an existing path (links followed), or the
// path unchanged when that cannot be had.
std::filesystem::path canonicalize_or_keep(const std::filesystem::path& path);

// Leaves a payload with a non-blank string `home` as it is. Otherwise sets `home`
// to the home of the payload's `agentId` (as given, untrimmed; "codex-desktop"
// when it is not a string), resolved for the two Codex ids; a null payload
// becomes an object holding only `home`. A payload that is neither an object nor
// null fails, and so does a missing user home ("home_unavailable").
Status fill_agent_home(Json& payload, const UserHomeResolver& user_home);

}  // namespace tavro::shell
