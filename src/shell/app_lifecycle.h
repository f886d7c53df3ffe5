// How the update install ends the program for its installer, or restarts it after
// an install that completed in place. Tests put a recording lifecycle here.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "platform/program_exit.h"

namespace tavro::shell {

class AppLifecycle {
 public:
  virtual ~AppLifecycle() = default;
  // Ends the program with `code`. The program's own lifecycle never returns.
  virtual void exit(int code) = 0;
  // Starts the program anew; the program's own lifecycle returns only when that failed.
  virtual Status restart() = 0;
};

// The running process, restarted from the executable it was started from, with
// the arguments it was started with.
class ProcessLifecycle final : public AppLifecycle {
 public:
  explicit ProcessLifecycle(std::vector<std::string> arguments)
      : executable_(platform::running_executable()), arguments_(std::move(arguments)) {}
  void exit(int code) override { platform::end_process(code); }
  Status restart() override { return platform::restart_program(executable_, arguments_); }

 private:
  std::filesystem::path executable_;
  std::vector<std::string> arguments_;
};

}  // namespace tavro::shell
