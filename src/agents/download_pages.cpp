/*
 * Joins an origin supplied by the build to a path from a fixed table, then opens the resulting
 * page or merely reports it. A request passes through the id check, the table lookup and the
 * shared answer step in that order, so an unusable id fails before the opener is reached. The
 * answer step takes a finished URL, which lets an agent outside the table use it too.
 */
#include "agents/download_pages.h"

#include "agents/agent_ids.h"
#include "core/local_error.h"
#include "core/payload_fields.h"

namespace tavro::agents {
namespace {

struct DownloadPage {
  std::string_view agent_id;
  // A pointer to member keeps the table constant while the origin is read from the object passed
  // at lookup.
  std::string DownloadPageOrigins::*origin;
  std::string_view path;
};

constexpr DownloadPage kDownloadPages[] = {
    {kCodexCli, &DownloadPageOrigins::codex_cli, "/codex/cli/"},
    {kCodexDesktop, &DownloadPageOrigins::codex_desktop, "/codex"},
    {kClaudeCli, &DownloadPageOrigins::claude_cli, "/docs/en/setup"},
    {kClaudeDesktop, &DownloadPageOrigins::claude_desktop, "/download"},
    {kKimiCode, &DownloadPageOrigins::kimi_code, "/code/docs/en/kimi-code-cli/guides/getting-started"},
};

// Only the boolean false keeps the page closed: the string "false", null or a
// missing member all open it.
bool should_open(const Json& payload) {
  if (!payload.is_object()) return true;
  const auto it = payload.find("open");
  return it == payload.end() || !it->is_boolean() || it->get<bool>();
}

}  // namespace

std::optional<std::string> download_page_url(const DownloadPageOrigins& origins, std::string_view agent_id) {
  for (const DownloadPage& page : kDownloadPages) {
    // Joined without a separator: each path brings its own leading slash, so an origin must not
    // end in one.
    if (page.agent_id == agent_id) return origins.*page.origin + std::string(page.path);
  }
  return std::nullopt;
}

Result<Json> answer_download_page(const std::string& agent_id, const std::string& url, const Json& payload,
                                  platform::Opener& opener) {
  const bool open = should_open(payload);
  if (open) {
    if (Status opened = opener.open(url); !opened) return fail(local_error("download_failed", opened.error()));
  }
  return Json{{"agentId", agent_id}, {"opened", open}, {"url", url}};
}

Result<Json> open_agent_download_page(const Json& payload, const DownloadPageOrigins& origins,
                                      platform::Opener& opener) {
  TAVRO_ASSIGN(const std::string agent_id, required_payload_str(payload, "agentId"));
  const std::optional<std::string> url = download_page_url(origins, agent_id);
  if (!url) return fail(local_error("unsupported_agent", "No official download URL is configured"));
  return answer_download_page(agent_id, *url, payload, opener);
}

}  // namespace tavro::agents
