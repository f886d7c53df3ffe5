// An opener that records what it was asked to open, and a folder picker that
// answers what the test set.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_picker.h"
#include "platform/opener.h"

namespace tavro::testing {

class RecordingOpener final : public platform::Opener {
 public:
  Status open(std::string_view target) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(target);
    if (failure_) return fail(*failure_);
    return {};
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  void fail_with(std::string text) { failure_ = std::move(text); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::optional<std::string> failure_;
};

class FixedFolderPicker final : public platform::FolderPicker {
 public:
  explicit FixedFolderPicker(std::optional<std::string> answer = std::nullopt) : answer_(std::move(answer)) {}
  std::optional<std::string> pick_folder() override { return answer_; }

 private:
  std::optional<std::string> answer_;
};

}  // namespace tavro::testing
