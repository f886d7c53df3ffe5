// A terminal launcher that counts the windows it was asked to open and fails when
// the test says so.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "platform/terminal.h"

namespace tavro::testing {

class RecordingTerminal final : public platform::TerminalLauncher {
 public:
  Status open_terminal() override {
    ++opened_;
    if (failure_) return fail(*failure_);
    return {};
  }
  int opened() const { return opened_; }
  void fail_with(std::string text) { failure_ = std::move(text); }

 private:
  std::atomic<int> opened_{0};
  std::optional<std::string> failure_;
};

}  // namespace tavro::testing
