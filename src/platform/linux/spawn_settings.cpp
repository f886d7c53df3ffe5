/*
 * Turns a ProcessCommand into a posix_spawn call. The order is check_command, then
 * SpawnSettings::prepare, then spawn, which itself neither checks the command nor tests whether
 * the settings were prepared. The settings own the file actions and attributes that posix_spawn
 * reads, so they must live until spawn returns.
 */
#include "platform/linux/spawn_settings.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_error.h"

namespace tavro::platform::linux_spawn {
namespace {

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The pointers lead into the strings' own buffers, so `texts` must outlive them and stay
// unchanged. The closing null pointer marks the end of the list for posix_spawn.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

int redirect(posix_spawn_file_actions_t* actions, int from_fd, int to_fd) {
  if (from_fd < 0) return ::posix_spawn_file_actions_addopen(actions, to_fd, "/dev/null", O_WRONLY, 0);
  // The copy made by dup2 does not carry close-on-exec, so it stays open in the new program even
  // when `from_fd` has that flag.
  return ::posix_spawn_file_actions_adddup2(actions, from_fd, to_fd);
}

}  // namespace

Status check_command(const ProcessCommand& command) {
  const std::string& program = command.program.native();
  if (program.empty() || !command.program.is_absolute()) return fail(std::string("the program path is not absolute"));
  if (holds_nul(program)) return fail(std::string("the program path holds a NUL byte"));
  for (const auto& argument : command.arguments) {
    if (holds_nul(argument)) return fail(std::string("an argument holds a NUL byte"));
  }
  for (const auto& [name, value] : command.environment.variables()) {
    // A name holding "=" would be read back wrongly: "A=B" with the value "c" becomes "A=B=c",
    // which is "A" with the value "B=c".
    if (name.empty() || name.find('=') != std::string::npos || holds_nul(name) || holds_nul(value)) {
      return fail(std::string("an environment variable cannot be passed"));
    }
  }
  return {};
}

SpawnSettings::SpawnSettings() {
  // Each result is kept on its own, so the destructor destroys just what was initialised and
  // prepare can refuse the rest.
  actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
  attributes_ok_ = ::posix_spawnattr_init(&attributes_) == 0;
}

SpawnSettings::~SpawnSettings() {
  if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
  if (attributes_ok_) ::posix_spawnattr_destroy(&attributes_);
}

int SpawnSettings::prepare(int stdout_fd, int stderr_fd) {
  if (!actions_ok_ || !attributes_ok_) return ENOMEM;
  if (int rc = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) return rc;
  if (int rc = redirect(&actions_, stdout_fd, STDOUT_FILENO)) return rc;
  if (int rc = redirect(&actions_, stderr_fd, STDERR_FILENO)) return rc;
  // File actions run in the order they were added, so this one comes last: pipe ends 5 and 7 are
  // first copied to 1 and 2, then everything from 3 upwards is closed.
  if (int rc = ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1)) return rc;
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t all;
  sigfillset(&all);
  // The handling of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set to
  // reset.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  // The flags select which attributes take effect; without them the values set below would be
  // ignored.
  if (int rc = ::posix_spawnattr_setflags(&attributes_,
                                          POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) {
    return rc;
  }
  // Group 0 makes the child's own pid its group id, which ChildProcess::kill_tree needs to signal
  // the group as -child.
  if (int rc = ::posix_spawnattr_setpgroup(&attributes_, 0)) return rc;
  if (int rc = ::posix_spawnattr_setsigmask(&attributes_, &empty)) return rc;
  return ::posix_spawnattr_setsigdefault(&attributes_, &all);
}

Result<pid_t> spawn(const ProcessCommand& command, const SpawnSettings& settings) {
  std::vector<std::string> argv_texts;
  argv_texts.reserve(command.arguments.size() + 1);
  // The program path serves as argv[0], with the command's arguments after it.
  argv_texts.push_back(command.program.native());
  argv_texts.insert(argv_texts.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> env_texts = command.environment.entries();
  std::vector<char*> argv = pointers_to(argv_texts);
  std::vector<char*> envp = pointers_to(env_texts);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv_texts.front().c_str(), settings.actions(), settings.attributes(), argv.data(),
                               envp.data());
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) return fail(io_error_from_errno(rc).description());
  return pid;
}

}  // namespace tavro::platform::linux_spawn
