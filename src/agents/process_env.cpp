#include "agents/process_env.h"

#include <cstdlib>

namespace tavro::agents {

std::optional<std::string> process_env(std::string_view name) {
  // A name with a NUL byte or "=" names no variable.
  if (name.empty() || name.find('\0') != std::string_view::npos || name.find('=') != std::string_view::npos) {
    return std::nullopt;
  }
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> nonempty_process_env(std::string_view name) {
  auto value = process_env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace tavro::agents
