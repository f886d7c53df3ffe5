// The program's local-operation table over a change engine of the test's own.
#pragma once

#include "agents/local_operation_handlers.h"
#include "core/clock.h"
#include "engine/agent_restore_steps.h"
#include "engine/change_engine.h"
#include "engine/engine_context.h"

namespace tavro::testing {

// The gateway origin that the table's configurators write into agents' files.
inline constexpr const char* kTestGatewayOrigin = "https://gateway.test";

struct ProgramTable {
  ManualClock clock;
  engine::ChangeEngine engine{clock};
  engine::EngineContext context{engine, {}, {}, engine::no_agent_restore_steps()};
  agents::LocalOperationHandlers handlers = agents::program_local_operation_handlers(context, kTestGatewayOrigin);
};

}  // namespace tavro::testing
