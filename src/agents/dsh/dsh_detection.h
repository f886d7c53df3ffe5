// Whether DeepSeek Harness is installed (its desktop application, else its
// command-line program `dsh`), in which version, and whether its configuration
// routes it to the gateway: the inspected profile patch holds the program's own
// provider, neither the profile nor the home-level patch turns it off, and the
// credential file stores the provider's key. Detection only reads; anything
// wrong in the configuration is reported as a warning, never as an error.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "agents/agent_environment.h"
#include "agents/local_request.h"
#include "agents/version_info.h"
#include "core/json.h"
#include "core/result.h"

namespace tavro::agents::dsh {

// Where DeepSeek Harness is installed, and what its installation answers.
struct DshInstallation {
  std::optional<std::filesystem::path> desktop;  // the desktop application's executable
  std::optional<std::filesystem::path> cli;      // the `dsh` program
  VersionInfo version;
  bool available = false;  // it can be started
};

// The desktop application and `dsh` looked up; the desktop's version, or when it
// has none the version `dsh` reports.
DshInstallation find_dsh_installation(const AgentEnvironment& environment);

// The AgentStatus of DeepSeek Harness for the payload's `home`; fails only when
// the home is refused.
Result<Json> detect_dsh(const LocalRequest& request, std::string_view gateway_origin,
                        const AgentEnvironment& environment);

}  // namespace tavro::agents::dsh
