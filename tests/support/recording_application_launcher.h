// An application launcher that records the executables it was asked to start and
// fails when the test says so.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/application_launcher.h"

namespace tavro::testing {

class RecordingApplicationLauncher final : public platform::ApplicationLauncher {
 public:
  Status start_application(const std::filesystem::path& executable) override {
    std::lock_guard lock(mutex_);
    started_.push_back(executable.string());
    if (failure_) return fail(*failure_);
    return {};
  }
  std::vector<std::string> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  void fail_with(std::string text) { failure_ = std::move(text); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> started_;
  std::optional<std::string> failure_;
};

}  // namespace tavro::testing
