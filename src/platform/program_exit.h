// Ending the running program and starting it again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace tavro::platform {

// Flushes the standard streams and ends the process at once with `code`, without
// running any destructor (other threads may still be working).
[[noreturn]] void end_process(int code);

// Where the running program's executable lies, read while it runs; empty when
// that cannot be told.
std::filesystem::path running_executable();

// Replaces the running program with a new start of the executable at `executable`
// (read before an install replaced the file there), given `arguments` (the first
// is the program's name). Returns only when that fails.
Status restart_program(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

}  // namespace tavro::platform
