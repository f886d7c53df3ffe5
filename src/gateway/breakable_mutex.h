// An exclusive lock over a value that breaks for good when a holder leaves
// abnormally (an exception leaves the guarded section): the value may then be
// half changed, so nobody may use it again for the rest of the process.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace tavro::gateway {

template <class T>
class BreakableMutex {
 public:
  BreakableMutex() = default;
  explicit BreakableMutex(T value) : value_(std::move(value)) {}
  BreakableMutex(const BreakableMutex&) = delete;
  BreakableMutex& operator=(const BreakableMutex&) = delete;

  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_at_lock_(other.exceptions_at_lock_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_at_lock_) owner_->broken_.store(true);
      owner_->mutex_.unlock();
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class BreakableMutex;
    explicit Guard(BreakableMutex* owner) : owner_(owner), exceptions_at_lock_(std::uncaught_exceptions()) {}
    BreakableMutex* owner_;
    int exceptions_at_lock_;
  };

  // Waits for the lock; nothing once the lock is broken.
  std::optional<Guard> lock() {
    if (broken_.load()) return std::nullopt;
    mutex_.lock();
    Guard guard(this);
    if (broken_.load()) return std::nullopt;  // the guard unlocks
    return std::optional<Guard>(std::move(guard));
  }

  bool broken() const { return broken_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  T value_{};
};

}  // namespace tavro::gateway
