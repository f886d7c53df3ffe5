// Disconnecting an agent: its connection backups of one home are put back one
// after the other, newest first, until the agent no longer reads as connected.
// An agent connected several times has one backup per connection, and the
// oldest holds the files as they were before the program first touched them.
//
// Which agent ids share backups is the connection scope, which the agents' steps
// tell (agents that share one home share one scope).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "engine/agent_steps.h"
#include "engine/backup_roots.h"
#include "engine/engine_context.h"

namespace tavro::engine {

// What a disconnect reads of the agent of one request through the agents' own
// code, which the engine cannot know itself.
struct DisconnectReadings {
  // The request's home for the agent, validated by the agents' own rule.
  std::function<Result<std::filesystem::path>(std::string_view agent_id)> resolve_home;
  // The agent's detect answer for the request (the detect handler of its family,
  // without the additions of the detect operation).
  std::function<Result<Json>()> detect;
};

// The ids of the restorable connection backups (kind "connection", not restored,
// status "applying", "completed" or "restore_required") of the agent's scope
// (as `steps` tell it) whose home is `home` as a path, newest first. An agent
// without a scope: "unsupported_agent: Unknown connection scope".
Result<std::vector<std::string>> agent_backups(const AgentSteps& steps, std::string_view agent_id,
                                               const std::filesystem::path& home, const std::filesystem::path& data_dir,
                                               const BackupRootSettings& roots);

// The handler of agent_disconnect. The payload names `agentId` and `backupId`,
// which must be the newest restorable backup; `reviewConflicts` (true asks for
// conflict review) and `conflictToken` go to each restore. Answers
// {"backupId", "restartRequired", "restored", "restoredCount"}, or the restore
// conflict of the first backup in conflict unchanged. Holds the write lock and
// the home lock throughout.
Result<Json> disconnect_agent(const EngineContext& context, const DisconnectReadings& agent, const Json& payload,
                              const std::filesystem::path& data_dir);

}  // namespace tavro::engine
