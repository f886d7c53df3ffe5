/*
 * Runs a function on a new thread with a chosen stack size and waits until it has finished; false
 * means that the function was not run.
 */
#include "platform/thread_with_stack.h"

#include <pthread.h>

namespace tavro::platform {
namespace {

void* trampoline(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started =
      pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
      pthread_create(&thread, &attributes, &trampoline, const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  // The thread uses the caller's `work` by address, so the join must come before the return.
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace tavro::platform
