// Child processes started to ask an outside program something: the child reads
// nothing (standard input is the null device), its standard output and standard
// error come back through pipes that are polled without blocking, and it runs in
// a process tree of its own that can be killed whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tavro::platform {

// The environment a child starts with, given in full: nothing of the running
// process's environment is changed to build it.
class Environment {
 public:
  Environment() = default;  // empty
  // A copy of the running process's environment as it is now.
  static Environment inherited();

  void set(std::string name, std::string value);
  void remove(std::string_view name);
  std::optional<std::string_view> get(std::string_view name) const;
  // "NAME=value" for every variable, in ascending byte order of the names.
  std::vector<std::string> entries() const;
  const std::map<std::string, std::string, std::less<>>& variables() const { return variables_; }

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

// A program to start: its path (absolute, nothing is looked up), its arguments
// after the program name, and its whole environment. The working directory is the
// running process's own.
struct ProcessCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  Environment environment = Environment::inherited();
};

enum class OutputStream { Stdout, Stderr };

// What one non-blocking read of a pipe gave: `size` bytes (0 when nothing waited),
// or the end of the stream.
struct PipeChunk {
  std::size_t size = 0;
  bool ended = false;
};

// A started child whose standard output and standard error are pipes to us.
// Dropping it closes the pipes; a child that has not been waited for by then is
// killed with its tree and reaped, so no started child is ever left behind.
class ChildProcess {
 public:
  struct State;
  explicit ChildProcess(std::unique_ptr<State> state);
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ~ChildProcess();

  // Makes the read ends of both pipes ready for polling. Fails when either cannot
  // be taken.
  Status take_output_pipes();

  // Reads at most `buffer.size()` bytes of what waits in the stream, never
  // blocking. Only after take_output_pipes succeeded.
  PipeChunk read_waiting(OutputStream stream, std::span<char> buffer);

  // Asks, without waiting, whether the child has exited: nothing while it runs,
  // its exit code once it has (a child ended by a signal counts 128 plus the
  // signal's number). Fails when the question cannot be answered.
  Result<std::optional<int>> try_exit_code();

  // Kills the child together with every process it started, then waits for the
  // child. Does nothing once the child's exit has been seen.
  void kill_tree();

  // The child's process id.
  std::int64_t id() const;

 private:
  std::unique_ptr<State> state_;
};

// Starts `command` with standard input on the null device and standard output and
// standard error on new pipes. Refuses a program path that is not absolute. None
// of the running process's descriptors reaches the child.
Result<ChildProcess> spawn_with_output_pipes(const ProcessCommand& command);

}  // namespace tavro::platform
