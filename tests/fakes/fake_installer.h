// An installer seam that runs a fake installer script in place of the real one.
// The script gets the installer command's program and arguments as its own
// arguments, records them one per line and keeps a copy of every argument that
// names a file, which is the package it was handed.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/installer_start.h"
#include "support/temp_dir.h"

namespace tavro::testing {

class FakeInstaller final : public platform::InstallerStarter {
 public:
  FakeInstaller();

  Result<platform::InstallerOutcome> start(const platform::InstallerCommand& command) override;

  // What start reports once the script ran; a failure text means the script is not run.
  void report(platform::InstallerOutcome outcome) { outcome_ = outcome; }
  void refuse(std::string text) { refusal_ = std::move(text); }
  // Runs inside start before the script (tests look at the locks from here).
  std::function<void()> on_start;

  int starts() const { return starts_; }
  std::vector<std::string> arguments() const;  // the program first, as the script got them
  std::optional<std::string> package() const;  // the bytes of the file it was given

 private:
  TempDir dir_;
  std::atomic<int> starts_{0};
  platform::InstallerOutcome outcome_ = platform::InstallerOutcome::Started;
  std::optional<std::string> refusal_;
};

}  // namespace tavro::testing
