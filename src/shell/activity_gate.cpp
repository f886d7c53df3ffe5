/*
 * Hands out counted permits: a reader takes one, a writer takes them all. Whoever cannot be served
 * at once joins a queue, and a returned permit serves that queue from the front.
 */
#include "shell/activity_gate.h"

namespace tavro::shell {

ActivityGate::Permit& ActivityGate::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    // The permit already held goes back first, or its count would be lost to the gate.
    release();
    gate_ = std::move(other.gate_);
    count_ = other.count_;
  }
  return *this;
}

void ActivityGate::Permit::release() {
  if (gate_) {
    gate_->give_back(count_);
    gate_.reset();
  }
}

ActivityGate::Permit ActivityGate::read() { return acquire(1); }
ActivityGate::Permit ActivityGate::write() { return acquire(kMaxReaders); }

std::optional<ActivityGate::Permit> ActivityGate::try_read() {
  std::lock_guard lock(mutex_);
  // Refused while anyone waits, even with permits left, so it cannot overtake a queued writer.
  if (!queue_.empty() || available_ < 1) return std::nullopt;
  available_ -= 1;
  return Permit(shared_from_this(), 1);
}

std::size_t ActivityGate::waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::uint32_t ActivityGate::held() const {
  std::lock_guard lock(mutex_);
  return kMaxReaders - available_;
}

ActivityGate::Permit ActivityGate::acquire(std::uint32_t count) {
  std::unique_lock lock(mutex_);
  if (queue_.empty() && available_ >= count) {
    available_ -= count;
    return Permit(shared_from_this(), count);
  }
  auto waiter = std::make_shared<Waiter>(Waiter{count});
  queue_.push_back(waiter);
  changed_.wait(lock, [&] { return waiter->granted; });
  return Permit(shared_from_this(), count);
}

void ActivityGate::give_back(std::uint32_t count) {
  {
    std::lock_guard lock(mutex_);
    available_ += count;
    // Serve the queue in order; the first waiter that cannot be served blocks the rest.
    while (!queue_.empty() && queue_.front()->needed <= available_) {
      // Permits are taken for the waiter under the lock, so no newcomer can grab them before it
      // wakes.
      available_ -= queue_.front()->needed;
      queue_.front()->granted = true;
      queue_.pop_front();
    }
  }
  // All waiters share one condition variable, so waking just one could miss the one granted.
  changed_.notify_all();
}

}  // namespace tavro::shell
