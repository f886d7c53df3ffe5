// What a usable agent home directory is: an absolute path without "..", with no
// link on any of its existing components, and not a file or a root. The answer
// is its canonical form (the canonical existing part joined with the rest).
#pragma once

#include <filesystem>

#include "core/json.h"
#include "core/result.h"

namespace tavro::formats {

// Validates the payload's `home` (a string that is not blank; used untrimmed).
Result<std::filesystem::path> validate_data_dir(const Json& payload);
// The same validation of a path: one that holds a NUL is "invalid_input: home
// is required", since the system would end it there and act on the folder
// before it.
Result<std::filesystem::path> validate_data_dir_path(const std::filesystem::path& home);

}  // namespace tavro::formats
