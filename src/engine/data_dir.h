// What a usable agent home directory is: an absolute path without "..", with no
// link on any of its existing components, and not a file or a root. The answer
// is its canonical form (the canonical existing part joined with the rest).
#pragma once

#include <filesystem>

#include "core/json.h"
#include "core/result.h"

namespace tavro {

// Validates the payload's `home` (a string that is not blank and holds no NUL;
// used untrimmed).
Result<std::filesystem::path> validate_data_dir(const Json& payload);
// The same validation of a path the program already holds.
Result<std::filesystem::path> validate_data_dir_path(const std::filesystem::path& home);

// Creates a backup directory and every missing ancestor, private to the user.
Status create_backup_dirs(const std::filesystem::path& directory);

inline constexpr std::uint32_t kBackupDirectoryPermissions = 0700;
inline constexpr std::uint32_t kBackupFilePermissions = 0600;

}  // namespace tavro
