#include "agents/workbuddy/workbuddy_launch.h"

#include "agents/agent_ids.h"
#include "agents/desktop_discovery.h"
#include "core/local_error.h"
#include "core/unicode.h"

namespace tavro::agents::workbuddy {

Result<Json> launch_workbuddy(platform::Opener& opener, const platform::RegistryReader& registry) {
  const std::optional<std::filesystem::path> exe = detect_desktop_app(kWorkBuddy, registry);
  if (!exe) return fail(local_error("agent_not_found", "WorkBuddy is not installed"));
  const std::string path = unicode::lossy_utf8(exe->native());
  if (auto opened = opener.open(exe->native()); !opened) return fail(local_error("launch_failed", opened.error()));
  return Json{{"agentId", kWorkBuddy}, {"installPath", path}, {"launched", true}};
}

Result<Json> open_workbuddy_download_page(const Json& payload, platform::Opener& opener,
                                          std::string_view download_page) {
  const auto open = payload.is_object() ? payload.find("open") : payload.end();
  const bool wanted = !(payload.is_object() && open != payload.end() && *open == Json(false));
  if (wanted) {
    if (auto opened = opener.open(download_page); !opened) {
      return fail(local_error("download_failed", opened.error()));
    }
  }
  return Json{{"agentId", kWorkBuddy}, {"opened", wanted}, {"url", download_page}};
}

}  // namespace tavro::agents::workbuddy
