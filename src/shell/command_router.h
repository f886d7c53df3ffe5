// The page reaches the native side only through ten named commands. The router
// compares the name exactly, answers `open_website` on the calling (main) thread
// and hands every other command to a task of its own on the worker pool.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/desktop.h"
#include "shell/build_commands.h"
#include "shell/command_answer.h"
#include "shell/shell_services.h"

namespace tavro::shell {

class CommandRouter {
 public:
  explicit CommandRouter(ShellServices services);
  CommandRouter(const CommandRouter&) = delete;
  CommandRouter& operator=(const CommandRouter&) = delete;

  // True when the name belongs to the program (the command then answers itself);
  // false leaves the invocation to the framework's unknown-command error.
  bool operator()(platform::Invocation invocation);

  static const std::vector<std::string>& command_names();

 private:
  static void deliver(const platform::Invocation& invocation, CommandAnswer answer);

  ShellServices services_;
  std::map<std::string, CommandHandler, std::less<>> async_commands_;
};

}  // namespace tavro::shell
