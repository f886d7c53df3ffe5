// Starting WorkBuddy's desktop application itself, and opening its maker's
// download page through the shell opener. Neither reads or writes a
// configuration file.
#pragma once

#include <string_view>

#include "agents/agent_environment.h"
#include "core/json.h"
#include "core/result.h"
#include "platform/application_launcher.h"
#include "platform/opener.h"

namespace tavro::agents::workbuddy {

// The LaunchResult of the started application, "agent_not_found: WorkBuddy is not
// installed", or "launch_failed: " and the system's text.
Result<Json> launch_workbuddy(platform::ApplicationLauncher& applications, const AgentEnvironment& environment);

// Opens `download_page` (an https URL of the build) unless the payload's `open`
// is the boolean false; "download_failed: " and the opener's text when it cannot.
Result<Json> open_workbuddy_download_page(const Json& payload, platform::Opener& opener,
                                          std::string_view download_page);

}  // namespace tavro::agents::workbuddy
