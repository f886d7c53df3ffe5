// The program's own directories of backups and locks: private to the user, as
// are the files in them.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/result.h"

namespace tavro::engine {

inline constexpr std::uint32_t kBackupDirectoryPermissions = 0700;
inline constexpr std::uint32_t kBackupFilePermissions = 0600;

// Creates a backup directory and every missing ancestor, private to the user.
Status create_backup_dirs(const std::filesystem::path& directory);

}  // namespace tavro::engine
