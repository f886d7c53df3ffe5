// Disconnecting Claude Desktop from a file the user changed after connecting:
// only what the connection wrote is undone, everything else the user did stays.
// In claude_desktop_config.json that is `deploymentMode` (back to the backup's
// value, or removed); in configLibrary/_meta.json it is the program's entry and
// the selection of its profile (the backup's selection and its own "Tavro"
// entries come back at their positions). A file is merged only when the
// connection's write can be proved from the verified backup copy: the file the
// configurator would have written from it must hash to what the apply recorded.
// Anything else cannot be merged and is left to the restore's conflict handling.
#pragma once

#include <string_view>

#include "core/result.h"
#include "engine/agent_steps.h"

namespace tavro::agents::claude_desktop {

// The step for a changed file entry of a completed connection backup: applies to
// Claude Desktop's two merged files only, and answers "cannot merge" for every
// other agent, state or target (the profile file itself included).
// `gateway_origin` is the origin the configurator writes into profiles.
Result<engine::MergeOutcome> restore_claude_desktop_config(const engine::ChangedTarget& target,
                                                           std::string_view gateway_origin);

// The library index case of the step above.
Result<engine::MergeOutcome> restore_claude_config_library(const engine::ChangedTarget& target,
                                                           std::string_view gateway_origin);

}  // namespace tavro::agents::claude_desktop
