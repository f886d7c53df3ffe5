// Whether Kimi Code is routed to the gateway: the provider `tavro` points at the
// gateway with a key, and the default model is one of that provider's models.
#pragma once

#include <filesystem>
#include <string_view>

#include "agents/route_reading.h"
#include "core/result.h"

namespace tavro::agents::kimi {

// Reads Kimi's `config.toml`. A missing file or text that is not UTF-8 or not
// TOML reads as not connected; only a refused read is an error. The model is
// the top-level `default_model`, reported whether or not the route holds.
Result<RouteReading> read_kimi_route(const std::filesystem::path& config, std::string_view gateway_origin);

}  // namespace tavro::agents::kimi
