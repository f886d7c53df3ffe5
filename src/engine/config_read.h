// Reading an agent's configuration file: at most 4 MiB, never through a link,
// never anything but a regular file. The bytes are not decoded here. The
// program's own files (a backup's manifest) are read the same way with a limit
// of their own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace tavro {

inline constexpr std::size_t kMaxConfigBytes = 4 * 1024 * 1024;

// The file's bytes, or nothing when no such file exists (or a directory on its
// way does not). Only "not found" makes a file absent; any other failure to look
// at it is an error. A link, a directory, a FIFO, a socket or a device is refused
// without being read.
Result<std::optional<std::string>> read_config_file(const std::filesystem::path& path);

// The same with another limit: a file over `max_bytes` fails with `too_large`.
Result<std::optional<std::string>> read_regular_file_up_to(const std::filesystem::path& path, std::size_t max_bytes,
                                                           const std::string& too_large);

}  // namespace tavro
