// The running program's version. It is linked in apart from the rest of the
// program, so that one build can make the same program under another version
// number (the later release that the update tests install).
#pragma once

#include <string_view>

namespace tavro::config {

std::string_view program_version();

}  // namespace tavro::config
