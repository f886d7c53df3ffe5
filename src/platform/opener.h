// Opening a URL with the user's default handler, and starting a program detached
// (never waited for).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tavro::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // Hands the URL to the default handler; fails with a text when the handler
  // cannot be started or reports that it could not open the URL.
  virtual Status open(std::string_view target) = 0;
};

// How long the system opener waits for its handler's verdict. A handler still
// running then has taken the address: some run the browser in the foreground.
inline constexpr std::chrono::milliseconds kOpenerVerdictWait{5000};

// The system opener: on Linux `xdg-open` with the target as its one argument. Its
// exit status within the wait is the answer: anything but 0 is a failure (no
// handler for the address, a handler that failed).
Opener& system_opener();
std::unique_ptr<Opener> make_system_opener(std::chrono::milliseconds verdict_wait);

// Starts `program` (looked up on PATH when it has no '/') with the arguments, with
// the program's own environment and working directory, standard streams on
// /dev/null and none of our descriptors; it is reaped in the background.
Status start_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace tavro::platform
