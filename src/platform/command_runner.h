// The one way the program asks an outside program something: start it, read both
// of its output streams without ever blocking on a quiet one, keep a bounded
// amount of each, and kill its whole process tree when its deadline passes.
// Synchronous: a run returns on the calling thread once the child has finished,
// failed or been killed.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/process.h"

namespace tavro::platform {

// Both output streams of a run that succeeded, each cut at its limit and decoded
// as UTF-8 with every invalid sequence replaced by U+FFFD.
struct CapturedOutput {
  std::string standard_output;
  std::string standard_error;
};

// Why a run failed. Nothing of the system's own error text travels with it.
enum class RunFailure { SpawnFailed, ReadFailed, CommandFailed, Timeout };

// "spawn_failed", "read_failed", "command_failed" or "timeout".
std::string_view outcome_code(RunFailure failure);

struct RunLimits {
  std::chrono::seconds timeout;          // from the start of the run; nothing is added to it
  std::chrono::milliseconds exit_grace;  // reading goes on this long after the exit was seen
  std::size_t stdout_limit;              // bytes of standard output kept
};

inline constexpr std::size_t kStderrLimit = 65'536;
// The limits of short queries: version probes and run_capture_output.
inline constexpr RunLimits kQueryRunLimits{std::chrono::seconds(3), std::chrono::milliseconds(200), 65'536};

// Runs the command with standard input on the null device and both output streams
// on pipes. A program path that is not absolute is never started ("spawn_failed").
Result<CapturedOutput, RunFailure> run_command_with_timeout(ProcessCommand command, const RunLimits& limits);

// The trimmed standard output of a run with the query limits (byte-order marks at
// its start removed); nothing when the run failed or the output is blank.
std::optional<std::string> run_capture_output(ProcessCommand command);

// Where Windows PowerShell sits: under %SystemRoot% when it is set (as it stands,
// an empty value included), else under C:\Windows. Whether the file exists is not
// checked. On Linux the fallback is no absolute path, so the runner never starts it.
std::filesystem::path powershell_path();
// The same from a given SystemRoot value, with the Windows join: a backslash
// between the two parts unless the base already ends with a separator.
std::string powershell_path_under(std::optional<std::string_view> system_root);

}  // namespace tavro::platform
