// Replacing a file never happens in place: the new bytes go whole into a fresh
// temporary file in the target's directory, which is flushed to the disk and then
// renamed over the target. A reader sees the old file or the new one, never a part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/result.h"
#include "platform/files.h"

namespace tavro {

// A replaced file keeps its permissions; a new one is readable by its owner only.
inline constexpr std::uint32_t kNewFilePermissions = 0600;
// Missing parent directories are created private as well: they hold credentials.
inline constexpr std::uint32_t kNewDirectoryPermissions = 0700;

// Fills the temporary file; its error is the write's answer (the temporary file
// is removed). Used where the new content is streamed rather than held whole.
using AtomicContentWriter = std::function<Status(platform::File& temporary)>;

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);
// `before_replace` runs after the temporary file is flushed and just before it is
// renamed over the target; its error is the write's answer (the temporary file
// is removed and the target stays as it was).
Status write_file_atomic_with(const std::filesystem::path& target, const AtomicContentWriter& write_content,
                              const std::function<Status()>& before_replace = {});

// The temporary file's name: ".tavro-", a new UUID version 4 and ".tmp".
std::string temporary_file_name();

}  // namespace tavro
