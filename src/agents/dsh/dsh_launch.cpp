/*
 * Prefers the desktop application over the `dsh` executable: once one is found, a failure to start
 * it ends the launch with that error and the command line is not tried. Both ways answer with the
 * same JSON shape, whose installPath is the path that was found and started. The download page
 * functions stand apart from this and share only the agent id.
 */
#include "agents/dsh/dsh_launch.h"

#include "agents/agent_ids.h"
#include "agents/desktop_discovery.h"
#include "agents/download_pages.h"
#include "agents/search_path.h"
#include "core/local_error.h"
#include "core/unicode.h"
#include "platform/detached_process.h"

namespace tavro::agents::dsh {
namespace {

constexpr std::string_view kCliName = "dsh";
constexpr std::string_view kDownloadPath = "/harness/";

Json launch_result(const std::filesystem::path& started) {
  return Json{{"agentId", kDeepSeekHarness}, {"installPath", unicode::path_text(started)}, {"launched", true}};
}

}  // namespace

std::string dsh_download_url(std::string_view vendor_origin) {
  // The path brings its own leading slash, so the origin has to come without a trailing one.
  return std::string(vendor_origin) + std::string(kDownloadPath);
}

Result<Json> launch_dsh(const LocalRequest& request, platform::ApplicationLauncher& applications,
                        const AgentEnvironment& environment) {
  if (const auto desktop = detect_desktop_app(kDeepSeekHarness, environment)) {
    auto started = applications.start_application(*desktop);
    if (!started) return fail(local_error("launch_failed", started.error()));
    return launch_result(*desktop);
  }
  const auto cli = find_executable(kCliName, environment);
  if (!cli) return fail(local_error("agent_not_found", "Install DeepSeek Harness first"));
  // The home is checked only on this branch, so a request with an unusable home can still start
  // the desktop application.
  TAVRO_ASSIGN(const std::filesystem::path home, validated_home(request));

  platform::ProcessCommand command = command_with_search_path(*cli, environment);
  command.arguments = {"web"};
  // The child learns its home from this variable alone; the arguments carry only `web`.
  command.environment.set("DSH_HOME", home.native());
  auto started = platform::start_detached_process(command);
  if (!started) return fail(local_error("launch_failed", started.error()));
  // The started `dsh` runs on by itself; it is only reaped when it ends.
  platform::reap_in_background(std::move(started).value());
  return launch_result(*cli);
}

Result<Json> open_dsh_download_page(const Json& payload, platform::Opener& opener, const std::string& url) {
  return answer_download_page(std::string(kDeepSeekHarness), url, payload, opener);
}

}  // namespace tavro::agents::dsh
