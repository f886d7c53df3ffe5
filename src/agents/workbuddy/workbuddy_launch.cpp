/*
 * Each launch looks the executable up afresh and hands its path to the launcher, while the
 * download request goes straight to the shared answer with this agent's id; nothing is kept
 * between calls.
 */
#include "agents/workbuddy/workbuddy_launch.h"

#include "agents/agent_ids.h"
#include "agents/desktop_discovery.h"
#include "agents/download_pages.h"
#include "core/local_error.h"
#include "core/unicode.h"

namespace tavro::agents::workbuddy {

Result<Json> launch_workbuddy(platform::ApplicationLauncher& applications, const AgentEnvironment& environment) {
  const std::optional<std::filesystem::path> exe = detect_desktop_app(kWorkBuddy, environment);
  // Without an executable the launcher is not called, so the error code tells a missing
  // installation from a failed start.
  if (!exe) return fail(local_error("agent_not_found", "WorkBuddy is not installed"));
  const std::string path = unicode::path_text(*exe);
  if (auto started = applications.start_application(*exe); !started) {
    return fail(local_error("launch_failed", started.error()));
  }
  return Json{{"agentId", kWorkBuddy}, {"installPath", path}, {"launched", true}};
}

Result<Json> open_workbuddy_download_page(const Json& payload, platform::Opener& opener,
                                          std::string_view download_page) {
  return answer_download_page(std::string(kWorkBuddy), std::string(download_page), payload, opener);
}

}  // namespace tavro::agents::workbuddy
