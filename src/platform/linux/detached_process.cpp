/*
 * Starts child processes and collects their exit codes. start_detached_process hands back a
 * DetachedChild that holds the pid, and wait, wait_for or reap_in_background then reaps the
 * process. Once reaped_ is set, that object no longer passes the pid to waitpid, since the system
 * may have given the number to another process.
 */
#include "platform/detached_process.h"

#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "core/local_error.h"
#include "platform/linux/spawn_settings.h"

namespace tavro::platform {
namespace {

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by a signal follows the shell's convention: SIGKILL, number 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

}  // namespace

void DetachedChild::wait() {
  if (reaped_) return;
  int status = 0;
  pid_t done = -1;
  while ((done = ::waitpid(static_cast<pid_t>(id_), &status, 0)) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  exit_code_ = done > 0 ? exit_code_of(status) : 0;
}

// Even a limit of zero polls once. An empty result means that no end was seen in time, and a later
// call can go on waiting.
std::optional<int> DetachedChild::wait_for(std::chrono::milliseconds limit) {
  constexpr auto kPoll = std::chrono::milliseconds(10);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!reaped_) {
    int status = 0;
    const pid_t done = ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    if (done > 0) {
      reaped_ = true;
      exit_code_ = exit_code_of(status);
    } else if (done < 0 && errno != EINTR) {
      // Nothing left to wait for: the system reaped it already and its status is
      // lost, so it counts as a normal end.
      reaped_ = true;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    } else if (done == 0) {
      std::this_thread::sleep_for(kPoll);
    }
  }
  return exit_code_;
}

void reap_in_background(DetachedChild child) {
  try {
    // The thread has its own copy of the child, so its blocking wait can outlast this call.
    std::thread([child]() mutable { child.wait(); }).detach();
  } catch (const std::system_error&) {
  }
}

Result<DetachedChild> start_detached_process(const ProcessCommand& command) {
  TAVRO_TRY(linux_spawn::check_command(command));
  linux_spawn::SpawnSettings settings;
  // Output and errors go to the null device: nobody reads them.
  if (int rc = settings.prepare(-1, -1)) return fail(io_error_from_errno(rc).description());
  TAVRO_ASSIGN(const pid_t pid, linux_spawn::spawn(command, settings));
  return DetachedChild(pid);
}

}  // namespace tavro::platform
