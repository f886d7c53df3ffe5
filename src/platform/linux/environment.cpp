/*
 * Reads the process's environment variables through one shared reader; an unset name gives an
 * empty optional, one set to nothing an empty string.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace tavro::platform {
namespace {

class ProcessEnvironment final : public EnvironmentReader {
 public:
  std::optional<std::string> value(std::string_view name) const override {
    // A null byte would cut the name short at c_str(), and getenv would look up a different
    // variable.
    if (name.empty() || name.find('\0') != std::string_view::npos || name.find('=') != std::string_view::npos) {
      return std::nullopt;
    }
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
};

}  // namespace

const EnvironmentReader& system_environment() {
  static const ProcessEnvironment environment;
  return environment;
}

}  // namespace tavro::platform
