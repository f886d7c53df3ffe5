/*
 * Starts a process with its standard output on a pipe and reads that pipe up to the first newline.
 * The object then owns the process and the read end, until the destructor kills the group and
 * reaps the child.
 */
#include "support/held_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace tavro::testing {

HeldChild::HeldChild(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  int pipe_ends[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copy that dup2 makes on
  // standard output stays open.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  // Its own process group, so whatever it starts ends with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's pid, which is what makes kill(-pid_) reach
  // it.
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<std::string> argv_text{program.filename().string()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must not change before the spawn.
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe_ends[1]);
  // With the parent's write end closed, read reports the end once no process holds the other one.
  output_ = pipe_ends[0];
  if (rc != 0) {
    ::close(output_);
    throw std::runtime_error("spawn failed");
  }
  char c = 0;
  for (;;) {
    // Reading single bytes leaves everything after the newline in the pipe.
    const ssize_t got = ::read(output_, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      ::close(output_);
      throw std::runtime_error("the child ended before it was ready");
    }
    if (c == '\n') break;
    first_line_.push_back(c);
  }
}

HeldChild HeldChild::shell(const std::string& script, const std::vector<std::string>& args) {
  // The extra "sh" becomes $0, so args start at $1.
  std::vector<std::string> arguments{"-c", script, "sh"};
  arguments.insert(arguments.end(), args.begin(), args.end());
  return HeldChild("/bin/sh", arguments);
}

// The -1 values make the destructor of the moved-from object do nothing.
HeldChild::HeldChild(HeldChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_(std::exchange(other.output_, -1)),
      first_line_(std::move(other.first_line_)) {}

HeldChild::~HeldChild() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) ::close(output_);
}

}  // namespace tavro::testing
