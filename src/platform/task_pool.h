// A pool of threads that grows on demand: tasks here wait (on locks, on the
// network, on child processes), so a task never waits for a free thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavro::platform {

class TaskPool {
 public:
  explicit TaskPool(std::string name);
  ~TaskPool();  // waits for every queued and running task
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(std::function<void()> task);

  // Runs `job` on the pool; the future holds its result, or the exception that
  // ended it (a job that failed unexpectedly).
  template <class F>
  auto submit(F job) -> std::future<decltype(job())> {
    using R = decltype(job());
    auto packaged = std::make_shared<std::packaged_task<R()>>(std::move(job));
    auto future = packaged->get_future();
    spawn([packaged] { (*packaged)(); });
    return future;
  }

  std::size_t thread_count() const;

 private:
  void work();

  std::string name_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tavro::platform
