// How this system finds a program on a search path: how its PATH lists are split
// and joined, which files in a folder stand for a program name, and which of them
// can be started.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform {

// A PATH-style value of this system cut into its entries (on Linux at ":").
std::vector<std::string> split_search_path_list(std::string_view text);

// The entries joined into one PATH value of this system; nothing when an entry
// cannot be carried in such a list (on Linux: it holds a ":").
std::optional<std::string> join_search_path_list(const std::vector<std::string>& entries);

// The files in `folder` that stand for the program `name`, in the order they are
// tried (on Linux: the bare name alone).
std::vector<std::filesystem::path> executable_candidates(const std::filesystem::path& folder, std::string_view name);

// True when the path, links followed, is a regular file that can be started (on
// Linux: with the execute bit). A directory or a dangling link is not.
bool is_executable_file(const std::filesystem::path& path);

}  // namespace tavro::platform
