// Whether Claude Desktop is routed to the gateway: in its "3p" deployment mode,
// the profile that its configuration library applies names the gateway origin
// and a key, and every model it lists is one that Claude Desktop can use (or it
// lists no models and discovers them).
#pragma once

#include <filesystem>
#include <string_view>

#include "agents/route_reading.h"
#include "core/result.h"

namespace tavro::agents::claude_desktop {

// `config` is claude_desktop_config.json in `home`. A missing or unparsable
// file, another deployment mode or no applied profile reads as not connected;
// refused reads and an unusable library folder are errors. The model and its
// label are those of the first listed model; the incompatible model is reported
// only while the profile's gateway route is in place.
Result<RouteReading> read_claude_desktop_route(const std::filesystem::path& home, const std::filesystem::path& config,
                                               std::string_view gateway_origin);

}  // namespace tavro::agents::claude_desktop
