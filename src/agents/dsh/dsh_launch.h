// Starting DeepSeek Harness and opening its download page. The desktop
// application is started itself; without it, the command-line
// program is started as `dsh web` on the chosen home and a background thread
// waits for it, so that it leaves nothing behind when it ends.
#pragma once

#include <string>
#include <string_view>

#include "agents/agent_environment.h"
#include "agents/local_request.h"
#include "core/json.h"
#include "core/result.h"
#include "platform/application_launcher.h"
#include "platform/opener.h"

namespace tavro::agents::dsh {

// The download page on the vendor's site, whose https origin is a build setting.
std::string dsh_download_url(std::string_view vendor_origin);

// The LaunchResult {agentId, installPath, launched}, or "agent_not_found: ...",
// the home's error (command-line start only) or "launch_failed: ...".
Result<Json> launch_dsh(const LocalRequest& request, platform::ApplicationLauncher& applications,
                        const AgentEnvironment& environment);

// The DownloadPageResult {agentId, opened, url}: the page is opened unless the
// payload's `open` is the boolean false.
Result<Json> open_dsh_download_page(const Json& payload, platform::Opener& opener, const std::string& url);

}  // namespace tavro::agents::dsh
