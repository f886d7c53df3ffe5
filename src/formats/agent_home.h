// What a usable agent home directory is: an absolute path without "..", with no
// link on any of its existing components, and not a file or a root. The answer
// is its canonical form (the canonical existing part joined with the rest).
#pragma once

#include <filesystem>

#include "core/json.h"
#include "core/result.h"

namespace tavro::formats {

// Validates the payload's `home` (a string that is not blank and holds no NUL;
// used untrimmed).
Result<std::filesystem::path> validate_data_dir(const Json& payload);
// The same validation of a path the program already holds.
Result<std::filesystem::path> validate_data_dir_path(const std::filesystem::path& home);

}  // namespace tavro::formats
