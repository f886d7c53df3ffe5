// The rules of search-path lists and executable candidates of both systems, as
// pure functions: the Windows ones (";"-lists with quotes, ".exe/.cmd/.bat"
// candidates) are built and tested on Linux too, so that the Windows build has no
// untested rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform {

// A Windows PATH-style value cut at each ";" outside double quotes; a double quote
// only switches between outside and inside and is dropped. Every piece is one
// entry, an empty piece between two ";" included; an empty text gives no entry.
std::vector<std::string> split_windows_path_list(std::string_view text);

// The entries joined with ";", an entry holding ";" put between double quotes.
// Nothing when an entry holds a double quote, which no quoting can carry.
std::optional<std::string> join_windows_path_list(const std::vector<std::string>& entries);

// The Windows path join: a backslash between the two parts unless the base is
// empty or already ends with a separator; the relative part is kept as it is.
std::string windows_path_join(std::string_view base, std::string_view relative);

// The files that stand for the program `name` in a Windows folder, in the order
// they are tried: name.exe, name.cmd, name.bat. The bare name is never one.
std::vector<std::string> windows_executable_candidates(std::string_view folder, std::string_view name);

// A POSIX PATH value cut at each ":"; every piece is one entry, empty pieces
// included; an empty text gives no entry.
std::vector<std::string> split_posix_path_list(std::string_view text);

// The entries joined with ":". Nothing when an entry holds a ":", which a POSIX
// PATH cannot carry.
std::optional<std::string> join_posix_path_list(const std::vector<std::string>& entries);

}  // namespace tavro::platform
