// Every local operation but the latest-version lookup ends here: the handler is
// picked by the operation's exact name and, for the agent-specific operations, by
// the payload's agent family. Handlers' answers and errors pass through unchanged.
#pragma once

#include <filesystem>
#include <string>

#include "agents/agent_ids.h"
#include "agents/local_operation_handlers.h"
#include "core/json.h"
#include "core/result.h"

namespace tavro::agents {

Result<Json> dispatch_local_operation(const LocalOperationHandlers& handlers, const std::string& operation,
                                      const Json& payload, const std::filesystem::path& data_dir);

// The detect answer of the payload's agent, picked as the dispatcher picks it,
// without the detect additions. Disconnect reads an agent's state again with it.
Result<Json> detect_agent(const LocalOperationHandlers& handlers, const Json& payload);

const FamilyHandlers& family_handlers(const LocalOperationHandlers& handlers, AgentFamily family);

}  // namespace tavro::agents
