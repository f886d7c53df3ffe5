// Opening a URL or a file with the user's default handler, and starting a program
// detached (never waited for).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tavro::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // Hands the URL or file path to the default handler; fails with a text when the
  // handler cannot be started.
  virtual Status open(std::string_view target) = 0;
};

// The system opener: on Linux `xdg-open` with the target as its one argument.
Opener& system_opener();

// Starts `program` (looked up on PATH when it has no '/') with the arguments, with
// the program's own environment and working directory, standard streams on
// /dev/null and none of our descriptors; it is reaped in the background.
Status start_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace tavro::platform
