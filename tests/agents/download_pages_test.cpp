#include "agents/download_pages.h"

#include <gtest/gtest.h>

#include "agents/local_dispatcher.h"
#include "support/local_request_of.h"
#include "support/program_handlers.h"
#include "support/recording_opener.h"

namespace tavro::agents {
namespace {

using testing::RecordingOpener;

const DownloadPageOrigins kOrigins{"https://developers.openai.test",
                                   "https://chatgpt.test",
                                   "https://code.claude.test",
                                   "https://claude.test",
                                   "https://kimi.test",
                                   "https://deepseek.test"};

TEST(DownloadPages, EachAgentHasItsMakersPage) {
  const std::pair<const char*, const char*> cases[] = {
      {"codex-cli", "https://developers.openai.test/codex/cli/"},
      {"codex-desktop", "https://chatgpt.test/codex"},
      {"claude-cli", "https://code.claude.test/docs/en/setup"},
      {"claude-desktop", "https://claude.test/download"},
      {"kimi-code", "https://kimi.test/code/docs/en/kimi-code-cli/guides/getting-started"},
  };
  for (const auto& [agent, url] : cases) {
    RecordingOpener opener;
    auto answer = open_agent_download_page(Json{{"agentId", agent}}, kOrigins, opener);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), Json({{"agentId", agent}, {"opened", true}, {"url", url}}).dump());
    EXPECT_EQ(opener.opened(), std::vector<std::string>{url});
  }
}

TEST(DownloadPages, OnlyTheBooleanFalseKeepsThePageClosed) {
  RecordingOpener opener;
  auto closed = open_agent_download_page(Json{{"agentId", "kimi-code"}, {"open", false}}, kOrigins, opener);
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_EQ(*closed, (Json{{"agentId", "kimi-code"},
                           {"opened", false},
                           {"url", "https://kimi.test/code/docs/en/kimi-code-cli/guides/getting-started"}}));
  EXPECT_TRUE(opener.opened().empty());

  for (const Json& open : {Json(true), Json("false"), Json(nullptr), Json(0), Json::object(), Json::array()}) {
    RecordingOpener each;
    auto answer = open_agent_download_page(Json{{"agentId", "claude-cli"}, {"open", open}}, kOrigins, each);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->at("opened"), true) << open.dump();
    EXPECT_EQ(each.opened().size(), 1u) << open.dump();
  }
}

TEST(DownloadPages, AnOpenerFailureIsADownloadFailureUnlessNothingWasOpened) {
  RecordingOpener opener;
  opener.fail_with("xdg-open could not be started: No such file or directory");
  EXPECT_EQ(open_agent_download_page(Json{{"agentId", "codex-cli"}}, kOrigins, opener).error(),
            "download_failed: xdg-open could not be started: No such file or directory");
  EXPECT_TRUE(open_agent_download_page(Json{{"agentId", "codex-cli"}, {"open", false}}, kOrigins, opener));
}

TEST(DownloadPages, TheIdIsRequiredAndComparedExactly) {
  RecordingOpener opener;
  for (const Json& payload : {Json::object(), Json{{"agentId", ""}}, Json{{"agentId", false}}, Json("codex-cli")}) {
    EXPECT_EQ(open_agent_download_page(payload, kOrigins, opener).error(), "invalid_input: agentId is required")
        << payload.dump();
  }
  for (const char* agent : {"Kimi-Code", "kimi-code ", "workbuddy", "deepseek-harness", "claude"}) {
    EXPECT_EQ(open_agent_download_page(Json{{"agentId", agent}, {"open", false}}, kOrigins, opener).error(),
              "unsupported_agent: No official download URL is configured")
        << agent;
  }
  EXPECT_TRUE(opener.opened().empty());
}

TEST(DownloadPages, TheProgramsTableOpensThePageOfItsOrigins) {
  testing::ProgramTable program;
  auto answer = dispatch_local_operation(program.handlers, "agent_download",
                                         testing::request_of(Json{{"agentId", "claude-desktop"}}), "/data");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(program.opener.opened(), std::vector<std::string>{"https://claude-desktop.test/download"});
}

}  // namespace
}  // namespace tavro::agents
