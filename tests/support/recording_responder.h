// A responder that records the answer of one invocation and the messages of its
// channels, so tests can wait for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace tavro::testing {

struct RecordedAnswer {
  bool ok = false;
  std::string text;  // the JSON text, or the error text
};

class RecordingResponder : public platform::Responder, public std::enable_shared_from_this<RecordingResponder> {
 public:
  void resolve(std::string json_text) override { settle({true, std::move(json_text)}); }
  void reject(std::string error_text) override { settle({false, std::move(error_text)}); }
  std::shared_ptr<platform::ProgressChannel> channel(std::uint64_t id) override;

  // Registers a channel id that the page "placed" in the arguments.
  void open_channel(std::uint64_t id);
  std::vector<std::string> messages(std::uint64_t id) const;

  // Waits for the answer (at most `timeout`); nothing when none came.
  std::optional<RecordedAnswer> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  int answer_count() const;

 private:
  void settle(RecordedAnswer answer);

  mutable std::mutex mutex_;
  std::condition_variable settled_;
  std::vector<RecordedAnswer> answers_;
  std::map<std::uint64_t, std::vector<std::string>> channels_;
};

// An invocation of `command` with JSON arguments, answered into `responder`.
platform::Invocation make_invocation(std::string command, Json args, std::shared_ptr<RecordingResponder> responder);

}  // namespace tavro::testing
