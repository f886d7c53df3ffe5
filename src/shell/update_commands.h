// The four self-update commands. Their failures are bare update codes.
#pragma once

#include "platform/desktop.h"
#include "shell/command_answer.h"
#include "shell/shell_services.h"

namespace tavro::shell {

CommandAnswer app_update_check(const ShellServices& services, const platform::Invocation& invocation);
CommandAnswer app_update_download(const ShellServices& services, const platform::Invocation& invocation);
CommandAnswer app_update_install(const ShellServices& services, const platform::Invocation& invocation);
CommandAnswer app_update_manual(const ShellServices& services, const platform::Invocation& invocation);

}  // namespace tavro::shell
