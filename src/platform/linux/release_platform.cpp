#include "platform/release_platform.h"

namespace tavro::platform {

// A gzip-compressed tar archive of the program, its desktop entry, its icon and
// install.sh, published under "/downloads/connect/linux/<version>/".
const ReleasePlatform& release_platform() {
  static const ReleasePlatform platform{"linux", {"-linux-x86_64.tar.gz"}, std::nullopt};
  return platform;
}

}  // namespace tavro::platform
