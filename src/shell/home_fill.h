// The agent's home for a local operation, resolved once before it runs: the
// page's own, or the agent's default home when the page did not give one.
#pragma once

#include <filesystem>
#include <string_view>

#include "agents/agent_ids.h"
#include "agents/local_request.h"
#include "core/json.h"
#include "core/result.h"
#include "shell/shell_services.h"

namespace tavro::shell {

// The agent id whose home is filled in when the payload names none.
inline constexpr std::string_view kDefaultHomeAgent = agents::kCodexDesktop;

// The fully resolved absolute form of an existing path (links followed), or the
// path unchanged when that cannot be had.
std::filesystem::path canonicalize_or_keep(const std::filesystem::path& path);

// The request of the payload: its home is the payload's non-blank string `home`
// as given; otherwise the home of the payload's `agentId` (as given, untrimmed;
// "codex-desktop" when it is not a string), resolved for the two Codex ids. A
// null payload becomes an empty object. A payload that is neither an object nor
// null fails, and so does a missing user home ("home_unavailable"). The payload
// itself is handed on as it came.
Result<agents::LocalRequest> request_with_home(Json payload, const UserHomeResolver& user_home);

}  // namespace tavro::shell
