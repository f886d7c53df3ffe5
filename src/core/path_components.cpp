/*
 * Compares paths by their components as text, without asking the file system, so links and ".."
 * are not resolved.
 */
#include "core/path_components.h"

#include <algorithm>

namespace tavro {

// "/a/./b/" gives "/", "a" and "b"; the root is a part of its own, so "/a" and "a" differ.
std::vector<std::string> path_components(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  if (path.has_root_path()) parts.push_back(path.root_path().native());
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part.native());
  }
  return parts;
}

bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a) == path_components(b);
}

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& root) {
  return path_below(path, root).has_value();
}

std::optional<std::filesystem::path> path_below(const std::filesystem::path& path, const std::filesystem::path& root) {
  const auto parts = path_components(path);
  const auto root_parts = path_components(root);
  // Whole components are compared, so "/ab" is not below "/a". The size test must come first to
  // keep std::equal inside parts.
  if (root_parts.size() > parts.size() || !std::equal(root_parts.begin(), root_parts.end(), parts.begin())) {
    return std::nullopt;
  }
  std::filesystem::path rest;
  for (std::size_t i = root_parts.size(); i < parts.size(); ++i) rest /= parts[i];
  // Empty when both paths are equal, which still counts as below.
  return rest;
}

}  // namespace tavro
