/*
 * Follows the links of a path that may not fully exist yet, and fixes the outcome for later calls.
 */
#include "shell/data_dir_resolution.h"

#include <vector>

#include "core/local_error.h"
#include "platform/files.h"

namespace tavro::shell {

Result<std::filesystem::path> resolve_trusted_dir(const std::filesystem::path& path) {
  std::filesystem::path existing = path;
  std::vector<std::filesystem::path> missing;
  for (;;) {
    auto found = platform::target_metadata(existing);
    if (!found) return fail(with_io_error_context("read_failed", found.error()));
    if (found->has_value()) break;
    // At the root, parent_path returns the same path, so without this check the loop would not
    // end.
    if (!existing.has_relative_path()) return fail(local_error("unsafe_path", "No existing ancestor"));
    missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
  auto resolved = platform::canonical_path(existing);
  if (!resolved) return fail(with_io_error_context("read_failed", resolved.error()));
  std::filesystem::path result = std::move(*resolved);
  // Names were collected from the bottom up, hence the reverse order: for `/link/a/b` with `/link`
  // leading to `/disk`, the list is b, a and the result `/disk/a/b`.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) result /= *it;
  return result;
}

DataDirResolver resolve_data_dir_once(const DataDirResolver& resolve) {
  auto resolved = resolve();
  if (resolved) resolved = resolve_trusted_dir(*resolved);
  // A failure is kept too and is not tried again.
  return [resolved = std::move(resolved)] { return resolved; };
}

}  // namespace tavro::shell
