/*
 * Runs fetch_agent_latest_version against a fake site on loopback and checks both the request it
 * sends and the version it reads from the reply. The agent id picks the request target; an id
 * without a catalogue gives null with no request, and a missing id gives an input error. Failures
 * after that point share the text network_error. The site logs its requests, so a test that counts
 * them resets it between cases or starts from a fresh fixture.
 */
#include "shell/latest_version_fetch.h"

#include <gtest/gtest.h>

#include "fakes/fake_site.h"

namespace tavro::shell {
namespace {

class LatestVersionFetchTest : public ::testing::Test {
 protected:
  LatestVersionFetchTest() : site_(testing::FakeSite::on_free_loopback_address()) {
    // One site plays all three catalogue origins, so the request target is what tells them apart
    // in these tests.
    settings_ = {site_->origin(), site_->origin(), site_->origin(), site_->ca_file().string(),
                 std::chrono::milliseconds(1500)};
  }

  Result<Json> fetch(Json payload) { return fetch_agent_latest_version(settings_, payload); }

  std::unique_ptr<testing::FakeSite> site_;
  CatalogueSettings settings_;
};

TEST_F(LatestVersionFetchTest, EachAgentAsksItsCatalogueWithOnlyTheUserAgent) {
  struct Case {
    Json payload;
    std::string target;
    Json reply;
    Json version;
  };
  // Each case that uses this prefix adds a folder named by the publisher's first letter in lower
  // case, then the publisher and the package.
  const std::string winget = "/repos/microsoft/winget-pkgs/contents/manifests/";
  // The version is the name of a directory entry in the listing, not a field of its own.
  const Json listing = Json::array({Json{{"type", "dir"}, {"name", "1.2.3"}}});
  // Here the version sits inside PackageFullName, between the first and the second underscore:
  // 26.1.0.0.
  const Json store = {
      {"Product",
       {{"DisplaySkuAvailabilities",
         Json::array({Json{
             {"Sku",
              {{"Properties",
                {{"Packages",
                  Json::array({Json{{"PackageFullName", "OpenAI.Codex_26.1.0.0_x64__2p2nqsd0c76g0"}}})}}}}}}})}}}};
  // A leading v is dropped, so `v2.1.3` gives 2.1.3. In the last three cases versionTarget selects
  // the command-line package only when spelled `cli`; `CLI` and an absent key both lead to the
  // desktop package.
  const Case cases[] = {
      {{{"agentId", "codex-cli"}}, "/@openai/codex/latest", {{"version", "0.46.0"}}, "0.46.0"},
      {{{"agentId", "claude-cli"}}, "/@anthropic-ai/claude-code/latest", {{"version", "v2.1.3"}}, "2.1.3"},
      {{{"agentId", "codex-desktop"}}, "/v7.0/products/9PLM9XGG6VKS?market=US&languages=en-US", store, "26.1.0.0"},
      {{{"agentId", "claude-desktop"}}, winget + "a/Anthropic/Claude", listing, "1.2.3"},
      {{{"agentId", "workbuddy"}}, winget + "t/Tencent/WorkBuddy", listing, "1.2.3"},
      {{{"agentId", "deepseek-harness"}, {"versionTarget", "cli"}},
       winget + "d/DeepSeek/DeepSeekHarness",
       listing,
       "1.2.3"},
      {{{"agentId", "deepseek-harness"}, {"versionTarget", "CLI"}},
       winget + "d/DeepSeek/DeepSeekHarnessDesktop",
       listing,
       "1.2.3"},
      {{{"agentId", "deepseek-harness"}}, winget + "d/DeepSeek/DeepSeekHarnessDesktop", listing, "1.2.3"},
  };
  for (const auto& c : cases) {
    site_->reset();
    // Answers are registered by path, so the query is cut off here and checked later with the full
    // target. Without a `?`, find returns npos and substr keeps the whole string.
    site_->serve(c.target.substr(0, c.target.find('?')), testing::SiteAnswer::json(c.reply));
    auto answer = fetch(c.payload);
    ASSERT_TRUE(answer.ok()) << c.target << ": " << answer.error();
    EXPECT_EQ(*answer, c.version) << c.target;
    const auto requests = site_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, c.target);
    EXPECT_EQ(requests[0].header("User-Agent"), "TavroDesktop");
    // Comparing the full list makes the test fail on any extra header, such as an Accept that an
    // HTTP client adds by default.
    EXPECT_EQ(requests[0].header_names(), (std::vector<std::string>{"Host", "User-Agent"})) << c.target;
  }
}

TEST_F(LatestVersionFetchTest, AgentsWithoutASourceAnswerNullWithoutAnyRequest) {
  // Ids are compared as given: a capital letter or a leading space turns a known id into an
  // unknown one, which is answered with null and not with an error.
  for (const Json& payload : {Json{{"agentId", "kimi-code"}}, Json{{"agentId", "Codex-CLI"}},
                              Json{{"agentId", " codex-cli"}}, Json{{"agentId", "unknown"}}}) {
    auto answer = fetch(payload);
    ASSERT_TRUE(answer.ok());
    EXPECT_TRUE(answer->is_null());
  }
  EXPECT_TRUE(site_->requests().empty());
}

TEST_F(LatestVersionFetchTest, AMissingOrBlankAgentIsTheOnlyOtherFailure) {
  // Blanks, a number and a null payload are reported in the same way as a missing key.
  for (const Json& payload : {Json::object(), Json{{"agentId", "   "}}, Json{{"agentId", 5}}, Json(nullptr)}) {
    EXPECT_EQ(fetch(payload).error(), "invalid_input: agentId is required") << payload.dump();
  }
}

TEST_F(LatestVersionFetchTest, EveryFailureAfterTheSourceIsNetworkError) {
  const std::string path = "/@openai/codex/latest";
  struct Case {
    std::string name;
    testing::SiteAnswer answer;
  };
  // This redirect fails because its body is not JSON, not because of its status: a 302 with a JSON
  // body is read successfully in the last test.
  testing::SiteAnswer not_json;
  not_json.status = 301;
  not_json.headers = {"Location: " + site_->origin() + "/elsewhere"};
  not_json.body = "<html>moved</html>";
  testing::SiteAnswer broken = testing::SiteAnswer::json(Json{{"version", "1.0.0"}});
  broken.break_after = 3;
  testing::SiteAnswer slow = testing::SiteAnswer::json(Json{{"version", "1.0.0"}});
  slow.pieces = {2};
  // Longer than the fixture's limit of 1500 ms, so the fetch gives up first. Raising that limit
  // above this pause would let the answer through.
  slow.pause = std::chrono::milliseconds(2500);
  const Case cases[] = {
      {"404", testing::SiteAnswer::json(Json{{"version", "1.0.0"}}, 404)},
      {"500", testing::SiteAnswer::json(Json{{"version", "1.0.0"}}, 500)},
      {"301 not JSON, never followed", not_json},
      {"body broken off", broken},
      {"time-out", slow},
  };
  for (const auto& c : cases) {
    site_->reset();
    site_->serve(path, c.answer);
    EXPECT_EQ(fetch(Json{{"agentId", "codex-cli"}}).error(), "network_error") << c.name;
    // One request per case means that a failure is not retried and the Location header is not
    // followed.
    EXPECT_EQ(site_->requests().size(), 1u) << c.name;
  }
  // Here the failure comes while connecting, before there is any reply to judge.
  settings_.npm_registry_origin = "https://127.0.0.1:9";
  EXPECT_EQ(fetch(Json{{"agentId", "codex-cli"}}).error(), "network_error");
}

TEST_F(LatestVersionFetchTest, ARedirectStatusWithJsonIsReadAndAReplyWithoutVersionIsNull) {
  testing::SiteAnswer moved = testing::SiteAnswer::json(Json{{"version", "3.1.0"}}, 302);
  moved.headers = {"Location: " + site_->origin() + "/elsewhere"};
  site_->serve("/@openai/codex/latest", moved);
  EXPECT_EQ(*fetch(Json{{"agentId", "codex-cli"}}), "3.1.0");
  EXPECT_EQ(site_->requests().size(), 1u);
  // Valid JSON that lacks a version is not a failure: the result is null, which a caller can tell
  // apart from network_error.
  site_->serve("/@openai/codex/latest", testing::SiteAnswer::json(Json{{"name", "codex"}}));
  EXPECT_TRUE(fetch(Json{{"agentId", "codex-cli"}})->is_null());
}

}  // namespace
}  // namespace tavro::shell
