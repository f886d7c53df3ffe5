// The program's own data folder is trusted: it is resolved once, at start-up,
// to its form without links (the folder or one above it may well be a link to
// another disk), and every command works in that form. The link rules of the
// change engine keep guarding what lies inside it and the agents' homes.
#pragma once

#include <filesystem>

#include "core/result.h"
#include "shell/shell_services.h"

namespace tavro::shell {

// The path with its existing part replaced by that part's canonical form (links
// followed) and the rest, not yet made, appended as it is.
Result<std::filesystem::path> resolve_trusted_dir(const std::filesystem::path& path);

// Resolves the data folder now and answers that same result at every call.
DataDirResolver resolve_data_dir_once(const DataDirResolver& resolve);

}  // namespace tavro::shell
