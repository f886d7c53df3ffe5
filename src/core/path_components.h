// Paths are compared component by component: empty and "." components name
// nothing, so "a/b/" and "a/./b" are the same place as "a/b". Each component is
// compared by its bytes, exactly (no case folding, no link resolution).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

// The root (when the path has one) followed by every named component.
std::vector<std::string> path_components(const std::filesystem::path& path);

bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `path` is `root` or lies below it.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& root);

// The components of `path` after those of `root`, joined as a relative path;
// nothing when `path` does not start with `root`.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace tavro
