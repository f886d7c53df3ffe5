#include "shell/closing.h"

#include <future>
#include <thread>

namespace tavro::shell {

bool let_running_operations_finish(const std::shared_ptr<ActivityGate>& gate, std::chrono::milliseconds bound) {
  auto taken = std::make_shared<std::promise<void>>();
  std::future<void> done = taken->get_future();
  // A thread of its own, so that the wait can give up while the gate still
  // waits; the permit is never returned, so nothing starts from here on.
  std::thread([gate, taken] {
    static ActivityGate::Permit closed;
    closed = gate->write();
    taken->set_value();
  }).detach();
  return done.wait_for(bound) == std::future_status::ready;
}

}  // namespace tavro::shell
