/*
 * Runs queued tasks on threads that stay for reuse until the pool is destroyed. One mutex guards
 * the queue, the idle count, the stop flag and the thread list.
 */
#include "platform/task_pool.h"

namespace tavro::platform {

TaskPool::TaskPool(std::string name) : name_(std::move(name)) {}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void TaskPool::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // Every queued task beyond the idle threads gets a thread of its own.
  if (queue_.size() > idle_) {
    // With one idle thread, a second task queued before it wakes makes 2 against 1, so a thread is
    // added.
    threads_.emplace_back([this] { work(); });
  } else {
    wake_.notify_one();
  }
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void TaskPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      // Stopping counts only once the queue is empty, so queued tasks still run.
      if (stopping_) return;
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      continue;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace tavro::platform
