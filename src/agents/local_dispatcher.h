// The one table of local operations. Every operation is found here by its exact
// name: the table tells the shell how to run it (the latest-version lookup at
// once; everything else as a blocking job, the connection preview after the
// installation check) and routes it to its handler, for the agent-specific
// operations by the payload's agent family. Handlers' answers and errors pass
// through unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "agents/agent_ids.h"
#include "agents/local_operation_handlers.h"
#include "agents/local_request.h"
#include "core/json.h"
#include "core/result.h"

namespace tavro::agents {

// How the shell runs an operation.
enum class LocalOperationRun {
  CatalogueLookup,                 // answered by the shell at once: no blocking job, no update gate
  Blocking,                        // a blocking job under a read permit of the update gate
  BlockingAfterInstallationCheck,  // the same, once the agent is found installed
};

// How the named operation runs. A name outside the table runs as Blocking: the
// dispatcher then answers "unknown_operation: Unsupported local operation".
LocalOperationRun local_operation_run(std::string_view operation);

// The operation's answer from its handler; the latest-version lookup is not
// answered here.
Result<Json> dispatch_local_operation(const LocalOperationHandlers& handlers, const std::string& operation,
                                      const LocalRequest& request, const std::filesystem::path& data_dir);

// The detect answer of the payload's agent, picked as the dispatcher picks it,
// without the detect additions. Disconnect reads an agent's state again with it.
Result<Json> detect_agent(const LocalOperationHandlers& handlers, const LocalRequest& request);

const FamilyHandlers& family_handlers(const LocalOperationHandlers& handlers, AgentFamily family);

}  // namespace tavro::agents
