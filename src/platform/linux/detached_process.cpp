#include "platform/detached_process.h"

#include <sys/wait.h>

#include <cerrno>

#include "core/local_error.h"
#include "platform/linux/spawn_settings.h"

namespace tavro::platform {

void DetachedChild::wait() {
  if (reaped_) return;
  int status = 0;
  while (::waitpid(static_cast<pid_t>(id_), &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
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
