#include "shell/home_fill.h"

#include <string>

#include "agents/agent_homes.h"
#include "agents/agent_ids.h"
#include "core/local_error.h"
#include "core/unicode.h"
#include "platform/files.h"

namespace tavro::shell {
namespace {

bool has_usable_home(const Json& payload) {
  if (!payload.is_object()) return false;
  const auto it = payload.find("home");
  return it != payload.end() && it->is_string() && !unicode::is_blank(it->get_ref<const std::string&>());
}

std::string agent_id_of(const Json& payload) {
  if (payload.is_object()) {
    const auto it = payload.find("agentId");
    if (it != payload.end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(kDefaultHomeAgent);
}

}  // namespace

std::filesystem::path canonicalize_or_keep(const std::filesystem::path& path) {
  auto canonical = platform::canonical_path(path);
  return canonical ? std::move(*canonical) : path;
}

Status fill_agent_home(Json& payload, const UserHomeResolver& user_home) {
  if (has_usable_home(payload)) return {};
  if (!payload.is_object() && !payload.is_null()) {
    return fail(local_error("invalid_input", "payload must be an object"));
  }
  const std::string agent_id = agent_id_of(payload);
  auto profile = user_home();
  if (!profile) return fail(home_unavailable_error());
  std::filesystem::path home = agents::agent_home_dir(agent_id, *profile, agents::system_agent_environment());
  // Both Codex agents share one home; it travels on in its resolved form.
  if (agent_id == agents::kCodexCli || agent_id == agents::kCodexDesktop) home = canonicalize_or_keep(home);
  if (payload.is_null()) payload = Json::object();
  payload["home"] = unicode::lossy_utf8(home.native());
  return {};
}

}  // namespace tavro::shell
