#include "shell/home_fill.h"

#include <string>

#include "agents/agent_homes.h"
#include "agents/agent_ids.h"
#include "core/local_error.h"
#include "core/unicode.h"
#include "platform/files.h"

namespace tavro::shell {
namespace {

// The payload's own home, when it is a string that is not blank.
std::optional<std::filesystem::path> given_home(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto it = payload.find("home");
  if (it == payload.end() || !it->is_string() || unicode::is_blank(it->get_ref<const std::string&>())) {
    return std::nullopt;
  }
  return std::filesystem::path(it->get_ref<const std::string&>());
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

Result<agents::LocalRequest> request_with_home(Json payload, const UserHomeResolver& user_home) {
  if (auto home = given_home(payload)) return agents::LocalRequest{std::move(payload), std::move(home)};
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
  return agents::LocalRequest{std::move(payload), std::move(home)};
}

}  // namespace tavro::shell
