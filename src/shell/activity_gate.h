// The update gate: a fair reader-writer lock that guards no data. Every local
// operation holds a read permit while it runs; the update install takes the
// write side, so an agent change never overlaps an install. Waiters are served
// first come, first served: a waiting writer holds back readers that come after it.
// Permits are values that may be moved to and released on any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tavro::shell {

class ActivityGate : public std::enable_shared_from_this<ActivityGate> {
 public:
  static constexpr std::uint32_t kMaxReaders = 536'870'911;

  class Permit {
   public:
    Permit() = default;
    Permit(Permit&& other) noexcept : gate_(std::move(other.gate_)), count_(other.count_) {}
    Permit& operator=(Permit&& other) noexcept;
    ~Permit() { release(); }
    explicit operator bool() const { return gate_ != nullptr; }
    void release();

   private:
    friend class ActivityGate;
    Permit(std::shared_ptr<ActivityGate> gate, std::uint32_t count) : gate_(std::move(gate)), count_(count) {}
    std::shared_ptr<ActivityGate> gate_;
    std::uint32_t count_ = 0;
  };

  static std::shared_ptr<ActivityGate> create() { return std::shared_ptr<ActivityGate>(new ActivityGate()); }

  Permit read();   // waits for one permit
  Permit write();  // waits for all of them
  std::optional<Permit> try_read();

  // For tests and diagnostics: how many are queued behind the current holders,
  // and how many permits are out.
  std::size_t waiting() const;
  std::uint32_t held() const;

 private:
  ActivityGate() = default;
  Permit acquire(std::uint32_t count);
  void give_back(std::uint32_t count);

  struct Waiter {
    std::uint32_t needed;
    bool granted = false;
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint32_t available_ = kMaxReaders;
  std::deque<std::shared_ptr<Waiter>> queue_;
};

}  // namespace tavro::shell
