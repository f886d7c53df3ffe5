// Base64 in the standard alphabet with padding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavro::platform {

// Nothing for malformed input.
std::optional<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace tavro::platform
