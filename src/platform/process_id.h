// The running process's own id, as other programs see it (written into lock
// files for people and other programs to read).
#pragma once

#include <cstdint>

namespace tavro::platform {

std::uint64_t current_process_id();

}  // namespace tavro::platform
