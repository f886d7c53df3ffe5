/*
 * Starts a child process with its output on two pipes, hands that output over without blocking,
 * and can end the child together with its descendants. spawn_with_output_pipes puts the pid and
 * the read ends into a State, which the returned ChildProcess owns and passes on by move.
 * take_output_pipes has to succeed before read_waiting delivers data; until then a read answers
 * with the end of the stream. try_exit_code and kill_tree both collect the child and share the
 * reaped flag, which keeps its pid from being signalled afterwards.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "core/local_error.h"
#include "platform/linux/proc_listing.h"
#include "platform/linux/spawn_settings.h"

extern char** environ;

namespace tavro::platform {
namespace {

// Owns one file descriptor, with -1 for none, and closes it on reset or destruction. Declaring the
// move operations removes the copying ones, so two objects cannot close the same number.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor read_end;
  Descriptor write_end;
};

Result<Pipe> make_pipe() {
  int ends[2];
  // O_CLOEXEC is set in the same call that makes the pipe, so a process started by another thread
  // at this moment cannot inherit an end and keep the stream open.
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(io_error_from_errno(errno).description());
  return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

void wait_for(pid_t pid) {
  int status = 0;
  // A signal may interrupt the wait, which is then repeated; any other error, such as a child
  // already collected, ends the loop.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Environment Environment::inherited() {
  Environment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    // An entry without a name or without "=" cannot be passed on as a variable.
    if (equals == std::string_view::npos || equals == 0) continue;
    // Only the first "=" separates: "A=b=c" becomes the name "A" with the value "b=c".
    environment.set(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

struct ChildProcess::State {
  pid_t pid = -1;
  bool reaped = false;
  Descriptor stdout_pipe;
  Descriptor stderr_pipe;
  bool pipes_taken = false;

  Descriptor& pipe(OutputStream stream) { return stream == OutputStream::Stdout ? stdout_pipe : stderr_pipe; }
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Replacing the state would lose the only handle on the old child, so its tree is ended first.
    // The moved-from object is left without a state, which is why the destructor tests for one.
    if (state_) kill_tree();
    state_ = std::move(other.state_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (state_) kill_tree();
}

std::int64_t ChildProcess::id() const { return state_->pid; }

Status ChildProcess::take_output_pipes() {
  for (Descriptor* pipe : {&state_->stdout_pipe, &state_->stderr_pipe}) {
    if (pipe->get() < 0) return fail(std::string("an output pipe is missing"));
    const int flags = ::fcntl(pipe->get(), F_GETFL);
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
    if (flags < 0 || ::fcntl(pipe->get(), F_SETFL, flags | O_NONBLOCK) < 0) {
      return fail(io_error_from_errno(errno).description());
    }
  }
  // Set only once both pipes are non-blocking, because read_waiting relies on that when poll
  // fails.
  state_->pipes_taken = true;
  return {};
}

PipeChunk ChildProcess::read_waiting(OutputStream stream, std::span<char> buffer) {
  Descriptor& pipe = state_->pipe(stream);
  if (!state_->pipes_taken || pipe.get() < 0) return PipeChunk{0, true};
  pollfd query{pipe.get(), POLLIN, 0};
  // Nothing waits: no read. When the question itself fails, the read below still
  // cannot block, since the read end does not block.
  if (::poll(&query, 1, 0) == 0) return PipeChunk{};
  // poll also answers when the writers have gone and no data is left; read then returns 0, and
  // that is how the end is noticed.
  const ssize_t n = ::read(pipe.get(), buffer.data(), buffer.size());
  if (n > 0) return PipeChunk{static_cast<std::size_t>(n), false};
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return PipeChunk{};
  // With the descriptor closed, get() is -1 and later calls report the end at once.
  pipe.reset();
  return PipeChunk{0, true};
}

// Asks without waiting; an empty optional means the child still runs. An exit with 3 gives 3, and
// a death by SIGKILL (9) gives 128 + 9 = 137, as shells report it. The code can be had once: the
// child is collected with it, so a later waitpid has nothing to answer for.
Result<std::optional<int>> ChildProcess::try_exit_code() {
  int status = 0;
  pid_t answer;
  do {
    answer = ::waitpid(state_->pid, &status, WNOHANG);
  } while (answer < 0 && errno == EINTR);
  if (answer < 0) return fail(io_error_from_errno(errno).description());
  if (answer == 0) return std::optional<int>{};
  // From here on the system may give the pid to another process, so kill_tree must not use it.
  state_->reaped = true;
  if (WIFEXITED(status)) return std::optional<int>{WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return std::optional<int>{128 + WTERMSIG(status)};
  return std::optional<int>{1};
}

void ChildProcess::kill_tree() {
  // A pid of -1 must not reach kill, where it stands for every process the caller may signal.
  if (state_->reaped || state_->pid <= 0) return;
  const pid_t child = state_->pid;
  // Freeze the tree first, so that nothing in it can start further processes
  // while it is being collected; the child leads its own process group, and
  // processes that left the group are found through their parents.
  ::kill(-child, SIGSTOP);
  ::kill(child, SIGSTOP);
  std::set<pid_t> frozen{child};
  // A process may have forked before its stop signal arrived, so the tree is read again until a
  // round finds nobody new; 16 rounds bound the work.
  for (int round = 0; round < 16; ++round) {
    bool found_new = false;
    for (const pid_t pid : linux_proc::descendants_of(child)) {
      if (frozen.insert(pid).second) {
        ::kill(pid, SIGSTOP);
        found_new = true;
      }
    }
    if (!found_new) break;
  }
  ::kill(-child, SIGKILL);
  // SIGKILL also ends stopped processes, so nothing has to be continued first. The loop reaches
  // those outside the child's group.
  for (const pid_t pid : frozen) ::kill(pid, SIGKILL);
  // The child is collected only after the signals, since its pid cannot be reused while it is
  // uncollected.
  wait_for(child);
  state_->reaped = true;
}

Result<ChildProcess> spawn_with_output_pipes(const ProcessCommand& command) {
  TAVRO_TRY(linux_spawn::check_command(command));
  TAVRO_ASSIGN(Pipe out, make_pipe());
  TAVRO_ASSIGN(Pipe err, make_pipe());

  linux_spawn::SpawnSettings settings;
  // The answer is itself an errno value; errno is not consulted.
  if (int rc = settings.prepare(out.write_end.get(), err.write_end.get())) {
    return fail(io_error_from_errno(rc).description());
  }
  TAVRO_ASSIGN(const pid_t pid, linux_spawn::spawn(command, settings));

  auto state = std::make_unique<ChildProcess::State>();
  state->pid = pid;
  state->stdout_pipe = std::move(out.read_end);
  state->stderr_pipe = std::move(err.read_end);
  // The write ends close here: only the child holds them now, so its exit (and
  // that of anything it handed them to) ends the streams.
  return ChildProcess(std::move(state));
}

}  // namespace tavro::platform
