// Commands that exist only in some builds: a test build adds one that sends N
// progress messages on a channel and then answers, and one that slows the change
// engine's writes down; a release build adds none.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/desktop.h"
#include "shell/command_answer.h"

namespace tavro::shell {

using CommandHandler = std::function<CommandAnswer(const platform::Invocation&)>;

void add_build_commands(std::map<std::string, CommandHandler, std::less<>>& commands);

}  // namespace tavro::shell
