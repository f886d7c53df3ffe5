/*
 * Gives the program's version text, fixed when it is compiled.
 */
#include "config/program_version.h"

namespace tavro::config {

std::string_view program_version() { return TAVRO_PROGRAM_VERSION; }

}  // namespace tavro::config
