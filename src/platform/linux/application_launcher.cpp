#include "platform/application_launcher.h"

#include "platform/opener.h"

namespace tavro::platform {
namespace {

class DirectLauncher final : public ApplicationLauncher {
 public:
  Status start_application(const std::filesystem::path& executable) override {
    // A bare name would be looked up on PATH: only the found file itself is started.
    if (!executable.is_absolute()) return fail(executable.string() + " could not be started: not an absolute path");
    return start_detached(executable.string(), {});
  }
};

}  // namespace

ApplicationLauncher& system_application_launcher() {
  static DirectLauncher launcher;
  return launcher;
}

}  // namespace tavro::platform
