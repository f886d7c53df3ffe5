// The agent makers' own download and setup pages of the generic agents. The
// sites' origins are settings of the build, passed in by the shell; the paths
// are fixed here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "platform/opener.h"

namespace tavro::agents {

// https origins without a path, one per agent.
struct DownloadPageOrigins {
  std::string codex_cli;         // OpenAI's developer site
  std::string codex_desktop;     // the ChatGPT site
  std::string claude_cli;        // the Claude Code documentation site
  std::string claude_desktop;    // the Claude site
  std::string kimi_code;         // the Kimi site
  std::string deepseek_harness;  // DeepSeek's site (its own family's page, not one of the five)
};

// The full URL of the agent's page, or nothing for an id outside the five
// (compared byte for byte).
std::optional<std::string> download_page_url(const DownloadPageOrigins& origins, std::string_view agent_id);

// Answers {agentId, opened, url}. The page is handed to the opener unless the
// payload's `open` is exactly the boolean false. Errors: "invalid_input",
// "unsupported_agent: No official download URL is configured",
// "download_failed: <opener's text>".
Result<Json> open_agent_download_page(const Json& payload, const DownloadPageOrigins& origins,
                                      platform::Opener& opener);

// The answer of a download-page request for `url`: opens it unless `open` is
// exactly false. Shared by every agent family's download page.
Result<Json> answer_download_page(const std::string& agent_id, const std::string& url, const Json& payload,
                                  platform::Opener& opener);

}  // namespace tavro::agents
