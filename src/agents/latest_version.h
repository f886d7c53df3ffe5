// Reading an outside catalogue's reply for an agent's latest published version.
// The reply's form is recognised from the value itself: a winget manifest
// directory listing (an array), the Store catalogue (Product.DisplaySkuAvailabilities),
// or an npm document (anything else).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace tavro::agents {

std::optional<std::string> parse_latest_version(const Json& reply);

// The version inside a Store package's PackageFullName for the architecture
// ("OpenAI.Codex_<version>_<arch>__2p2nqsd0c76g0"), normalized; nothing otherwise.
std::optional<std::string> store_package_version(std::string_view architecture, const Json& package);

}  // namespace tavro::agents
