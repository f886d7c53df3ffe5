// Reading an agent's JSON file where an unreadable document simply means "not
// configured": the bounded configuration read, then a parse.
#pragma once

#include <filesystem>
#include <optional>

#include "core/json.h"
#include "core/result.h"

namespace tavro::agents {

// The file's JSON value; nothing for a missing file and for one that does not
// parse. Errors of the configuration read (a link, too large, unreadable) pass on.
Result<std::optional<Json>> read_json_config(const std::filesystem::path& path);

}  // namespace tavro::agents
