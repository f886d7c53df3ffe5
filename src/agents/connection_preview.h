// The frame of `connection_preview` for the five generic agents: the payload and
// its model selection and key are checked before any file is read, the agent's
// configurator computes the new file contents, and the result becomes a plan.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/agent_environment.h"
#include "agents/local_request.h"
#include "core/json.h"
#include "core/result.h"
#include "engine/agent_running.h"
#include "engine/change_engine.h"
#include "engine/connection_plan.h"

namespace tavro::agents {

inline constexpr std::size_t kMaxModelIdBytes = 200;
inline constexpr std::size_t kMaxSelectedModels = 128;
inline constexpr std::size_t kMaxApiKeyBytes = 4096;

// What a configurator is given.
struct ConnectionRequest {
  const std::filesystem::path& home;
  const Json& payload;
  const std::string& default_model;
  const std::vector<std::string>& models;  // the default first, each id once
  const std::string& api_key;
  std::string_view gateway_origin;  // the gateway's https origin, without a path
  const AgentEnvironment& environment;
};

// What a configurator records while it works; it ends up in the plan.
struct PreviewRecord {
  std::vector<engine::FileChange> changes;
  std::vector<std::string> warnings;
  std::vector<engine::RelatedFile> related_files;
};

using Configurator = std::function<Status(const ConnectionRequest&, PreviewRecord&)>;

struct GenericConfigurators {
  Configurator codex;           // codex-cli and codex-desktop
  Configurator claude_code;     // claude-cli
  Configurator claude_desktop;  // claude-desktop
  Configurator kimi;            // kimi-code
};

// The configurators of this program. Each writes the request's gateway origin
// (the build's, handed down by the shell) into the agent's files.
const GenericConfigurators& program_configurators();

struct PreviewContext {
  engine::ChangeEngine& engine;
  engine::RunningAgentCheck running_agents;
  const GenericConfigurators& configurators;
  std::string_view gateway_origin;
  AgentEnvironment environment;
};

// The PlanPreview of the registered plan, or the first failure.
Result<Json> preview_generic_connection(const PreviewContext& context, const LocalRequest& request);

// The default model first, then the other ids of `models` in their order of first
// appearance, each id once; the count limit applies to the array as sent.
Result<std::vector<std::string>> validate_model_selection(const Json& payload, const std::string& default_model);

bool is_valid_model_id(std::string_view id);
// At most 4096 bytes and no control character ("invalid_key: Invalid API key").
Status check_api_key(std::string_view key);

// Appends a change that writes `after` whole, unless the file exists and already
// holds those bytes. Credential files get the hidden texts; other texts are masked.
void record_file_change(std::vector<engine::FileChange>& changes, const std::filesystem::path& path,
                        const std::optional<std::string>& current, const std::string& after);

}  // namespace tavro::agents
