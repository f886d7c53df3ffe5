// Starting a desktop application: the application itself, detached, the way its
// own launcher would. It is never handed to the opener, which would open the
// executable as a file. The started application runs on by itself; nobody waits
// for it.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace tavro::platform {

class ApplicationLauncher {
 public:
  virtual ~ApplicationLauncher() = default;
  // Returns once the application's process has started, with this program's
  // environment and working directory; fails with the system's text when it
  // cannot be started.
  virtual Status start_application(const std::filesystem::path& executable) = 0;
};

// On Linux the executable is started directly with no arguments.
ApplicationLauncher& system_application_launcher();

}  // namespace tavro::platform
