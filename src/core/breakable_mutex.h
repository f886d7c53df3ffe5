// A mutex over a value that breaks for good when a holder
// fails while holding it (an exception leaves the guarded section): what it
// guards may then be half changed, so every later user answers the lock's own
// "internal_error" text instead of working on it.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/result.h"

namespace tavro {

template <class T = std::monostate>
class BreakableMutex {
 public:
  // `broken_error` is the whole answer once the lock is broken, such as
  // "internal_error: Plan lock".
  explicit BreakableMutex(std::string broken_error, T value = T{})
      : broken_error_(std::move(broken_error)), value_(std::move(value)) {}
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

  // Waits for the lock. A broken lock answers its error, now and for the rest of
  // the process.
  Result<Guard> lock() {
    if (broken_.load()) return fail(broken_error_);
    mutex_.lock();
    Guard guard(this);
    if (broken_.load()) return fail(broken_error_);  // the guard unlocks
    return guard;
  }

  // Takes the lock only when nobody holds it: nothing while another does.
  Result<std::optional<Guard>> try_lock() {
    if (broken_.load()) return fail(broken_error_);
    if (!mutex_.try_lock()) return std::optional<Guard>();
    Guard guard(this);
    if (broken_.load()) return fail(broken_error_);
    return std::optional<Guard>(std::move(guard));
  }

  bool broken() const { return broken_.load(); }

 private:
  std::string broken_error_;
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  T value_;
};

}  // namespace tavro
