// How every child process of the program is started (posix_spawn with an
// argument vector and an explicit environment), shared by the pipe-reading
// children and the detached ones.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include "core/result.h"
#include "platform/process.h"

namespace tavro::platform::linux_spawn {

// A command that cannot be handed to the system as it stands is refused whole:
// a relative program would be looked up against the working directory, and a NUL
// byte would silently cut an argument or a variable short.
Status check_command(const ProcessCommand& command);

class SpawnSettings {
 public:
  SpawnSettings();
  ~SpawnSettings();
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // Standard input from the null device, output and errors into the given
  // descriptors (the null device for -1), and every other descriptor closed; a
  // new process group; default signal handling and an empty signal mask
  // whatever the running process has set. Answers 0 or an errno value.
  int prepare(int stdout_fd, int stderr_fd);

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actions_ok_ = false;
  bool attributes_ok_ = false;
};

// Starts the checked command with prepared settings: the child's id, or the
// system's error text.
Result<pid_t> spawn(const ProcessCommand& command, const SpawnSettings& settings);

}  // namespace tavro::platform::linux_spawn
