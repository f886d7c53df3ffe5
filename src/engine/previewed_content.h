// Whether a file change's target still holds what its preview read.
#pragma once

#include "core/result.h"
#include "engine/connection_plan.h"

namespace tavro::engine {

// True when the file still carries the stamp the preview took (see
// FileChange::before_stamp), or else hashes as the preview hashed it (an
// absent file equals an absent hash). Errors are those of hash_regular_file.
Result<bool> holds_previewed_content(const FileChange& change);

}  // namespace tavro::engine
