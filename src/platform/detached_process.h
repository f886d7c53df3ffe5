// Starting a program that runs on by itself, with an environment of the
// caller's choosing: the started child reads and writes nothing of ours (its
// standard streams are the null device, none of our descriptors reaches it) and
// runs in a process group of its own. Unlike start_detached, the caller keeps the
// child and is the one who waits for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/result.h"
#include "platform/process.h"

namespace tavro::platform {

// A started child that nobody has waited for yet. Dropping it neither kills nor
// waits for the child.
class DetachedChild {
 public:
  explicit DetachedChild(std::int64_t id) : id_(id) {}

  // Blocks until the child has exited and reaps it, so that it leaves no
  // zombie behind. Does nothing once that has been done.
  void wait();

  // Waits at most `limit` for the child's exit and reaps it: its exit code (a
  // child ended by a signal counts 128 plus the signal's number), or nothing
  // while it still runs.
  std::optional<int> wait_for(std::chrono::milliseconds limit);

  std::int64_t id() const { return id_; }

 private:
  std::int64_t id_;
  bool reaped_ = false;
  int exit_code_ = 0;
};

// Leaves the child to run on; a thread of its own waits for its end so that it
// leaves no zombie. When no thread can be had the child still runs, and the
// system reaps it when this program ends.
void reap_in_background(DetachedChild child);

// Starts `command` (its program an absolute path, nothing is looked up) with its
// arguments and exactly its environment. Fails with the system's error text
// when the child cannot be started.
Result<DetachedChild> start_detached_process(const ProcessCommand& command);

}  // namespace tavro::platform
