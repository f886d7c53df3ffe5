// The program's own temporary files that a crash left in an agent's folders.
// An atomic write that was cut off (the process killed, the power gone) leaves
// its ".tavro-<uuid>.tmp" beside the target; the next apply, restore or
// detection of that home removes them, so that no copy of a key or of a session
// transcript lingers there.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

namespace tavro::engine {

// Removes, directly in each directory, every regular file whose name is the
// program's temporary-file name and that no process (this one included) holds
// open, so a write still running anywhere keeps its file. Anything else is left
// alone, and a failure to look or to remove changes nothing of the caller's work.
void remove_leftover_temporaries(std::span<const std::filesystem::path> directories);

// The distinct parent directories of the paths, in their first order.
std::vector<std::filesystem::path> parent_directories(std::span<const std::filesystem::path> paths);

}  // namespace tavro::engine
