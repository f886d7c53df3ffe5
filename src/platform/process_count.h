// How many processes of given program names run now.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform {

// The number of running processes whose name is one of `names`, ASCII case
// ignored (names without an extension, such as "codex"); nothing when the
// processes cannot be listed.
std::optional<std::uint32_t> count_processes_named(std::span<const std::string_view> names);

// The Windows form asks PowerShell: these are its five arguments, the last one the
// command that prints the count.
std::vector<std::string> process_count_query_arguments(std::span<const std::string_view> names);

// The count that query prints, already trimmed: an unsigned 32-bit decimal number
// with an optional leading "+" and nothing else; anything else is nothing.
std::optional<std::uint32_t> parse_process_count(std::string_view text);

}  // namespace tavro::platform
