/*
 * Leaves the map as it is, so the router keeps only its built-in commands.
 */
#include "shell/build_commands.h"

namespace tavro::shell {

void add_build_commands(std::map<std::string, CommandHandler, std::less<>>&) {}

}  // namespace tavro::shell
