/*
 * Gives the calling process's id, widened to an unsigned 64-bit number.
 */
#include "platform/process_id.h"

#include <unistd.h>

namespace tavro::platform {

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

}  // namespace tavro::platform
