// What the program's release packages are on this system: the name under which
// the web site publishes them (and of the release document's keys), the endings of
// their file names, in the order accepted, and the kind of package the program was
// packaged as, which names the first key (none: only the plain key is tried).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavro::platform {

struct ReleasePlatform {
  std::string name;
  std::vector<std::string> package_endings;
  std::optional<std::string> bundle;
};

const ReleasePlatform& release_platform();

}  // namespace tavro::platform
