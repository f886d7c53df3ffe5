// Whether Claude Code's `settings.json` routes it to the gateway: its `env`
// names the gateway origin exactly and a non-blank token or key.
#pragma once

#include <filesystem>
#include <string_view>

#include "agents/route_reading.h"
#include "core/result.h"

namespace tavro::agents::claude_code {

inline constexpr std::string_view kClaudeCodeSettingsName = "settings.json";

// A missing or unparsable file reads as not connected; only a refused read
// (a link, too large, unreadable) is an error. The model is `env.ANTHROPIC_MODEL`
// when it is a string, blank or not.
Result<RouteReading> read_claude_code_route(const std::filesystem::path& settings, std::string_view gateway_origin);

}  // namespace tavro::agents::claude_code
