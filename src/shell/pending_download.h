// The downloaded update waiting for its install. Its lock is only ever tried, never
// waited for: a download or install that finds it held answers "updateBusy" at once.
// The guard may be released on another thread than the one that took it.
#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace tavro::shell {

// A verified installer kept in memory between download and install.
struct DownloadedUpdate {
  std::string version;
  std::string signature;
  std::string bytes;
  std::string download_url;  // where it came from; its file name tells the installer's kind
};

class PendingDownload {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_) owner_->locked_.store(false, std::memory_order_release);
    }
    std::optional<DownloadedUpdate>& operator*() { return owner_->value_; }
    std::optional<DownloadedUpdate>* operator->() { return &owner_->value_; }

   private:
    friend class PendingDownload;
    explicit Guard(PendingDownload* owner) : owner_(owner) {}
    PendingDownload* owner_;
  };

  std::optional<Guard> try_lock() {
    bool expected = false;
    if (!locked_.compare_exchange_strong(expected, true, std::memory_order_acquire)) return std::nullopt;
    return Guard(this);
  }

 private:
  std::atomic<bool> locked_{false};
  std::optional<DownloadedUpdate> value_;
};

}  // namespace tavro::shell
