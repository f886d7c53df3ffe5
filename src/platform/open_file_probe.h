// Whether another process holds files open: an agent that keeps its data files
// open while it runs must be closed before they are replaced.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/local_error.h"
#include "core/result.h"

namespace tavro::platform {

// The first of `paths`, in order, that a process other than this one holds open;
// nothing when none is. A path that does not exist (or a directory on its way)
// is not open anywhere. A snapshot: it proves nothing about the next moment.
// Fails when a path cannot be looked at or the processes cannot be examined.
Result<std::optional<std::size_t>, IoError> first_file_open_elsewhere(std::span<const std::filesystem::path> paths);
// The same for paths held as their text (a long list costs far less memory so).
Result<std::optional<std::size_t>, IoError> first_file_open_elsewhere(std::span<const std::string> paths);
// The same, counting this process too: whether any writer still holds the file.
Result<std::optional<std::size_t>, IoError> first_file_open_anywhere(std::span<const std::filesystem::path> paths);

}  // namespace tavro::platform
