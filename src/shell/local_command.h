// `local_command`: every operation on the local computer, run as the
// dispatcher's table says: the latest-version lookup is answered at once; every
// other operation runs as a blocking job that holds one read permit of the update
// gate, so no local change overlaps an install.
#pragma once

#include "platform/desktop.h"
#include "shell/command_answer.h"
#include "shell/shell_services.h"
#include "shell/updates.h"

namespace tavro::shell {

CommandAnswer local_command(const ShellServices& services, const platform::Invocation& invocation);

// The blocking job: the installation check where the table asks for it, then the
// dispatcher. The permit is given back before the result is returned.
Result<Json> local_command_blocking_task(const ShellServices& services, const std::string& operation,
                                         const agents::LocalRequest& request, const std::filesystem::path& data_dir,
                                         ActivityGate::Permit permit);

}  // namespace tavro::shell
