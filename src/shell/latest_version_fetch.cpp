#include "shell/latest_version_fetch.h"

#include "agents/agent_ids.h"
#include "agents/latest_version.h"
#include "core/unicode.h"
#include "platform/http_client.h"

namespace tavro::shell {
namespace {

constexpr const char* kNetworkError = "network_error";

std::optional<std::string> text_member(const Json& payload, const char* key) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::optional<CatalogueSource> catalogue_source(const CatalogueSettings& settings, const std::string& agent_id,
                                                const Json& payload) {
  const std::string winget = "/repos/microsoft/winget-pkgs/contents/manifests/";
  if (agent_id == agents::kCodexCli) return CatalogueSource{settings.npm_registry_origin, "/@openai/codex/latest", {}};
  if (agent_id == agents::kClaudeCli) {
    return CatalogueSource{settings.npm_registry_origin, "/@anthropic-ai/claude-code/latest", {}};
  }
  if (agent_id == agents::kCodexDesktop) {
    return CatalogueSource{
        settings.store_catalog_origin, "/v7.0/products/9PLM9XGG6VKS", {{"market", "US"}, {"languages", "en-US"}}};
  }
  if (agent_id == agents::kClaudeDesktop)
    return CatalogueSource{settings.github_api_origin, winget + "a/Anthropic/Claude", {}};
  if (agent_id == agents::kWorkBuddy)
    return CatalogueSource{settings.github_api_origin, winget + "t/Tencent/WorkBuddy", {}};
  if (agent_id == agents::kDeepSeekHarness) {
    const bool cli = text_member(payload, "versionTarget") == std::optional<std::string>("cli");
    return CatalogueSource{settings.github_api_origin,
                           winget + (cli ? "d/DeepSeek/DeepSeekHarness" : "d/DeepSeek/DeepSeekHarnessDesktop"),
                           {}};
  }
  return std::nullopt;
}

Result<Json> fetch_agent_latest_version(const CatalogueSettings& settings, const Json& payload) {
  const auto agent_id = text_member(payload, "agentId");
  if (!agent_id || unicode::is_blank(*agent_id)) return fail(std::string("invalid_input: agentId is required"));
  const auto source = catalogue_source(settings, *agent_id, payload);
  if (!source) return Json(nullptr);

  // A client of its own for every fetch, dropped after it.
  platform::HttpClientSettings client_settings;
  client_settings.origin = source->origin;
  client_settings.extra_ca_file = settings.extra_ca_file;
  client_settings.user_agent = "TavroDesktop";
  client_settings.total_timeout = settings.timeout;
  client_settings.connect_timeout = settings.timeout;
  auto client = platform::make_http_client(std::move(client_settings));
  if (!client) return fail(std::string(kNetworkError));

  platform::HttpRequest request;
  request.path = source->path;
  request.query = source->query;
  auto response = (*client)->send(request);
  if (!response) return fail(std::string(kNetworkError));
  const auto status = response->head.status;
  if (status >= 400 && status <= 599) return fail(std::string(kNetworkError));
  if (response->body_state != platform::HttpBodyState::Complete) return fail(std::string(kNetworkError));
  auto reply = parse_json(response->body);
  if (!reply) return fail(std::string(kNetworkError));
  auto version = agents::parse_latest_version(*reply);
  return version ? Json(*version) : Json(nullptr);
}

}  // namespace tavro::shell
