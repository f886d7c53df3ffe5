#include "platform/desktop.h"

#include "core/unicode.h"

namespace tavro::platform {

std::optional<std::string> RawRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (unicode::ascii_iequals(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace tavro::platform
