// The running process's environment variables, read through one interface. The
// program never changes its own environment: children get theirs through the
// process command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavro::platform {

class EnvironmentReader {
 public:
  virtual ~EnvironmentReader() = default;

  // The variable's value as it stands, or nothing when it is not set. An empty
  // name, or one that holds "=" or a NUL byte, names no variable.
  virtual std::optional<std::string> value(std::string_view name) const = 0;
};

// The environment of the running process.
const EnvironmentReader& system_environment();

}  // namespace tavro::platform
