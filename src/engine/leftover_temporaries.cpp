/*
 * Sweeps folders for abandoned temporary files: each folder is listed first, then every match is
 * probed for open handles and deleted if none is found. Errors are swallowed at each step, so the
 * sweep has no result to check. parent_directories turns file paths into a folder list that the
 * sweep can take.
 */
#include "engine/leftover_temporaries.h"

#include <algorithm>

#include "core/path_components.h"
#include "engine/atomic_write.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/open_file_probe.h"

namespace tavro::engine {
namespace {

std::vector<std::filesystem::path> temporaries_in(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> found;
  auto folder = platform::entry_metadata(directory);
  // A missing folder, a link in its place or a failed look gives an empty list.
  if (!folder || !folder->has_value() || (*folder)->kind != platform::EntryKind::Directory) return found;
  const auto listing = platform::list_directory(directory);
  if (!listing) return found;
  for (const platform::DirectoryEntry& entry : *listing) {
    if (entry.kind == platform::EntryKind::Regular && is_temporary_file_name(entry.name.native())) {
      found.push_back(directory / entry.name);
    }
  }
  return found;
}

}  // namespace

void remove_leftover_temporaries(std::span<const std::filesystem::path> directories) {
  for (const auto& directory : directories) {
    for (const auto& temporary : temporaries_in(directory)) {
      // Leftovers are rare, so each is probed on its own. When the processes
      // cannot be examined nothing is known to be gone, and the file stays.
      auto open = platform::first_file_open_anywhere(std::span(&temporary, 1));
      if (open && !open->has_value()) (void)platform::remove_file(temporary);
    }
  }
}

std::vector<std::filesystem::path> parent_directories(std::span<const std::filesystem::path> paths) {
  std::vector<std::filesystem::path> parents;
  for (const auto& path : paths) {
    std::filesystem::path parent = path.parent_path();
    const bool known = std::any_of(parents.begin(), parents.end(), [&parent](const std::filesystem::path& p) {
      return same_path_components(p, parent);
    });
    // A bare file name has an empty parent and is dropped. Paths x/a, y/b and x/c give x, then y.
    if (!parent.empty() && !known) parents.push_back(std::move(parent));
  }
  return parents;
}

}  // namespace tavro::engine
