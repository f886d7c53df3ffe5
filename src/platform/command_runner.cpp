#include "platform/command_runner.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <thread>

#include "core/unicode.h"

namespace tavro::platform {
namespace {

using Instant = std::chrono::steady_clock::time_point;

constexpr int kReadsPerPass = 16;
constexpr std::size_t kReadSize = 4'096;
constexpr auto kPassPause = std::chrono::milliseconds(10);

// One output stream: the bytes kept so far and whether it has ended. Reading goes
// on past the limit (the rest is dropped) so that the child never stalls on a
// full pipe.
class StreamReader {
 public:
  StreamReader(OutputStream stream, std::size_t limit) : stream_(stream), limit_(limit) {}

  void read_pass(ChildProcess& child) {
    std::array<char, kReadSize> buffer;
    for (int i = 0; i < kReadsPerPass && !ended_; ++i) {
      const PipeChunk chunk = child.read_waiting(stream_, buffer);
      if (chunk.ended) {
        ended_ = true;
      } else if (chunk.size == 0) {
        return;
      } else {
        const std::size_t room = limit_ - kept_.size();
        kept_.append(buffer.data(), std::min(chunk.size, room));
      }
    }
  }

  bool ended() const { return ended_; }
  std::string text() const { return unicode::lossy_utf8(kept_); }

 private:
  OutputStream stream_;
  std::size_t limit_;
  std::string kept_;
  bool ended_ = false;
};

}  // namespace

std::string_view outcome_code(RunFailure failure) {
  switch (failure) {
    case RunFailure::SpawnFailed:
      return "spawn_failed";
    case RunFailure::ReadFailed:
      return "read_failed";
    case RunFailure::CommandFailed:
      return "command_failed";
    case RunFailure::Timeout:
      return "timeout";
  }
  return "command_failed";
}

Result<CapturedOutput, RunFailure> run_command_with_timeout(ProcessCommand command, const RunLimits& limits) {
  auto spawned = spawn_with_output_pipes(command);
  if (!spawned) return fail(RunFailure::SpawnFailed);
  ChildProcess child = std::move(spawned).value();
  if (!child.take_output_pipes()) {
    child.kill_tree();
    return fail(RunFailure::ReadFailed);
  }

  const Instant deadline = std::chrono::steady_clock::now() + limits.timeout;
  StreamReader out(OutputStream::Stdout, limits.stdout_limit);
  StreamReader err(OutputStream::Stderr, kStderrLimit);
  std::optional<int> exit_code;
  Instant exit_time{};

  for (;;) {
    out.read_pass(child);
    err.read_pass(child);
    if (!exit_code) {
      auto exited = child.try_exit_code();
      if (!exited) {
        child.kill_tree();
        return fail(RunFailure::CommandFailed);
      }
      if (*exited) {
        exit_code = *exited;
        exit_time = std::chrono::steady_clock::now();
      }
    }
    if (exit_code) {
      const Instant now = std::chrono::steady_clock::now();
      if ((out.ended() && err.ended()) || now - exit_time >= limits.exit_grace || now >= deadline) break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // With the exit seen, the deadline fell between the two readings of this
      // pass: there is nothing left to kill.
      if (!exit_code) child.kill_tree();
      return fail(RunFailure::Timeout);
    }
    std::this_thread::sleep_for(kPassPause);
  }

  if (*exit_code != 0) return fail(RunFailure::CommandFailed);
  return CapturedOutput{out.text(), err.text()};
}

std::optional<std::string> run_capture_output(ProcessCommand command) {
  auto output = run_command_with_timeout(std::move(command), kQueryRunLimits);
  if (!output) return std::nullopt;
  std::string_view text = unicode::trim(output->standard_output);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  text = unicode::trim(text);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::string powershell_path_under(std::optional<std::string_view> system_root) {
  constexpr std::string_view kRelative = "System32/WindowsPowerShell/v1.0/powershell.exe";
  std::string path(system_root.value_or("C:\\Windows"));
  // Joining onto an empty base gives the relative part alone, as the Windows path
  // join does.
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += kRelative;
  return path;
}

std::filesystem::path powershell_path() {
  const char* system_root = std::getenv("SystemRoot");
  return powershell_path_under(system_root ? std::optional<std::string_view>(system_root) : std::nullopt);
}

}  // namespace tavro::platform
