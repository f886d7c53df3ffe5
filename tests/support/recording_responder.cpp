/*
 * Collects answers and channel messages under one mutex, so other threads may deliver them while
 * the test waits. resolve and reject both end in settle(), which wakes wait(). A channel id must
 * be registered with open_channel() before channel() hands out an object for it.
 */
#include "support/recording_responder.h"

namespace tavro::testing {
namespace {

// Holds its responder weakly, so a channel that is kept does not prolong the responder's life;
// send() then answers false.
class RecordingChannel : public platform::ProgressChannel {
 public:
  RecordingChannel(std::weak_ptr<RecordingResponder> owner, std::uint64_t id,
                   std::function<void(std::uint64_t, std::string)> sink)
      : owner_(std::move(owner)), id_(id), sink_(std::move(sink)) {}
  bool send(std::string json_text) override {
    if (owner_.expired()) return false;
    sink_(id_, std::move(json_text));
    return true;
  }

 private:
  std::weak_ptr<RecordingResponder> owner_;
  std::uint64_t id_;
  std::function<void(std::uint64_t, std::string)> sink_;
};

}  // namespace

std::shared_ptr<platform::ProgressChannel> RecordingResponder::channel(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    if (channels_.find(id) == channels_.end()) return nullptr;
  }
  // weak_from_this needs a responder owned by a shared_ptr; otherwise the pointer is empty and
  // send() delivers nothing.
  return std::make_shared<RecordingChannel>(weak_from_this(), id, [this](std::uint64_t cid, std::string text) {
    std::lock_guard lock(mutex_);
    channels_[cid].push_back(std::move(text));
  });
}

void RecordingResponder::open_channel(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Indexing creates an empty list, and keeps the messages of an id that is already open.
  channels_[id];
}

std::vector<std::string> RecordingResponder::messages(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  auto it = channels_.find(id);
  return it == channels_.end() ? std::vector<std::string>{} : it->second;
}

void RecordingResponder::settle(RecordedAnswer answer) {
  {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  // Notifies after the lock is released, so the woken thread can take it at once.
  settled_.notify_all();
}

std::optional<RecordedAnswer> RecordingResponder::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate also covers an answer that came before the wait, and spurious wake-ups.
  if (!settled_.wait_for(lock, timeout, [&] { return !answers_.empty(); })) return std::nullopt;
  // The first answer stays in the list: repeated waits return it again, and answer_count() shows
  // further ones.
  return answers_.front();
}

int RecordingResponder::answer_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(answers_.size());
}

platform::Invocation make_invocation(std::string command, Json args, std::shared_ptr<RecordingResponder> responder) {
  return platform::Invocation{std::move(command), std::move(args), std::move(responder), {}};
}

}  // namespace tavro::testing
