/*
 * Tests the update check at two levels: read_release_document on JSON text alone, for comparing
 * versions and choosing the platform entry, and check() through the fake site, for the request,
 * the answer text and the failure code. offer() publishes a document at latest_path(), the command
 * fetches it, and the test compares the answer, where null means no update. settings() builds its
 * result from services_ on each call, so a change of platform has to come before it.
 */
#include "shell/update_check.h"

#include "update_fixture.h"

namespace tavro::shell {
namespace {

using testing::SiteAnswer;

class UpdateCheckTest : public UpdateCommandsTest {
 protected:
  // A document offering `version` at `url` under the first platform key.
  void offer(const std::string& version, const std::string& url, Json extra = Json::object()) {
    // extra is merged over the top level only: it adds keys such as notes, and a key that is
    // already there is replaced whole.
    Json document = {{"version", version}, {"platforms", {{first_key(), {{"url", url}, {"signature", "c2ln"}}}}}};
    document.update(extra);
    site_->serve(latest_path(), SiteAnswer::json(document));
  }
  UpdaterSettings settings() const { return updater_settings(services_); }
  // The most specific key comes first. For a Windows build with the nsis kind that is
  // windows-x86_64-nsis, with windows-x86_64 as the fallback.
  std::string first_key() const { return platform_keys(release().name, release().bundle).front(); }
  std::string package() const { return package_name("0.2.0"); }
};

TEST_F(UpdateCheckTest, AnswersTheReleaseInFieldOrderAfterOneGetOfTheDocument) {
  offer("0.2.0", package_url("0.2.0", package()), Json{{"notes", "Faster"}, {"pub_date", "2026-01-01T00:00:00Z"}});
  const auto answer = check();
  ASSERT_TRUE(answer) << answer.error();
  // Compared as text, so the order of the fields counts as well. The pub_date of the document is
  // not passed on.
  EXPECT_EQ(*answer, R"({"version":"0.2.0","currentVersion":"0.1.46","notes":"Faster"})");

  const auto requests = site_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, latest_path());
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

TEST_F(UpdateCheckTest, WithoutNotesTheAnswerCarriesNull) {
  offer("0.2.0", package_url("0.2.0", package()));
  const auto answer = check();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, R"({"version":"0.2.0","currentVersion":"0.1.46","notes":null})");
}

TEST_F(UpdateCheckTest, NoContentMeansNoUpdate) {
  // A 204 answer has no body, so the site must not announce a length for it either.
  SiteAnswer no_content;
  no_content.status = 204;
  no_content.content_length = false;
  site_->serve(latest_path(), no_content);
  expect_null(check());
}

TEST_F(UpdateCheckTest, OnlyANewerVersionIsAnUpdate) {
  struct Case {
    const char* version;
    bool update;
  };
  // The running version is 0.1.46. Numbers are compared from the left, so 0.0.99 is older. A
  // pre-release ranks below its own release but above the one before: 0.1.46-rc.1 is no update,
  // while 0.1.47-alpha is one.
  const Case cases[] = {
      {"0.1.46", false},      {"0.1.46-rc.1", false}, {"0.1.45", false}, {"0.0.99", false}, {"0.1.46+build.7", true},
      {"0.1.47-alpha", true}, {"0.1.47", true},       {"0.2.0", true},   {"1.0.0", true},
  };
  for (const auto& c : cases) {
    // The reader accepts "u" as an address because it only picks the entry; where the package lies
    // is judged later, in the full check.
    const Json document = {{"version", c.version}, {"platforms", {{first_key(), {{"url", "u"}, {"signature", "s"}}}}}};
    auto update = read_release_document(document.dump(), settings());
    ASSERT_TRUE(update) << c.version;
    EXPECT_EQ(update->has_value(), c.update) << c.version;
  }
  // Build metadata ranks a release above the same version without it, and orders two such releases.
  auto running_with_build = settings();
  running_with_build.current_version = "0.2.0+5";
  // Build numbers are compared as numbers: against 0.2.0+5, the release 0.2.0+10 is newer although
  // "10" sorts before "5" as text.
  for (const auto& [version, update] : {std::pair{"0.2.0+10", true}, {"0.2.0+4", false}, {"0.2.0", false}}) {
    const Json document = {{"version", version}, {"url", "u"}, {"signature", "s"}};
    auto read = read_release_document(document.dump(), running_with_build);
    ASSERT_TRUE(read) << version;
    EXPECT_EQ(read->has_value(), update) << version;
  }
}

TEST_F(UpdateCheckTest, ThePlatformEntryIsTheFirstKeyWithBothFields) {
  as_windows_build();  // the build with two keys: its packaging kind first
  struct Case {
    Json document;
    std::optional<std::string> url;
  };
  const Json both = {{"windows-x86_64-nsis", {{"url", "first"}, {"signature", "s1"}}},
                     {"windows-x86_64", {{"url", "second"}, {"signature", "s2"}}}};
  // An entry that lacks its signature is passed over in favour of the next key, as the third case
  // shows. A platforms object without a usable entry means no update, and a document without
  // platforms is read from its top-level url and signature.
  const Case cases[] = {
      {{{"version", "0.2.0"}, {"platforms", both}}, "first"},
      {{{"version", "0.2.0"}, {"platforms", {{"windows-x86_64", {{"url", "second"}, {"signature", "s2"}}}}}}, "second"},
      {{{"version", "0.2.0"},
        {"platforms",
         {{"windows-x86_64-nsis", {{"url", "first"}}}, {"windows-x86_64", {{"url", "second"}, {"signature", "s2"}}}}}},
       "second"},
      {{{"version", "0.2.0"}, {"platforms", {{"windows-aarch64", {{"url", "arm"}, {"signature", "s"}}}}}},
       std::nullopt},
      {{{"version", "0.2.0"}, {"platforms", Json::object()}}, std::nullopt},
      {{{"version", "0.2.0"}, {"url", "top"}, {"signature", "s"}}, "top"},
  };
  for (const auto& c : cases) {
    auto update = read_release_document(c.document.dump(), settings());
    ASSERT_TRUE(update) << c.document.dump();
    // Has to stop the test on a mismatch, because the address is read through both optionals
    // below.
    ASSERT_EQ(update->has_value(), c.url.has_value()) << c.document.dump();
    if (c.url) {
      EXPECT_EQ((*update)->download_url, *c.url);
    }
  }
  // A build packaged without an installer kind tries only the plain key.
  auto no_bundle = settings();
  // With the kind gone only windows-x86_64 is looked up, so the nsis entry is ignored although the
  // document lists it first.
  no_bundle.platform.bundle.reset();
  auto update = read_release_document(Json{{"version", "0.2.0"}, {"platforms", both}}.dump(), no_bundle);
  ASSERT_TRUE(update && *update);
  EXPECT_EQ((*update)->download_url, "second");
}

TEST_F(UpdateCheckTest, ThisSystemTakesItsOwnEntryOnly) {
  const Json windows = {{"windows-x86_64-nsis", {{"url", "setup"}, {"signature", "s1"}}},
                        {"windows-x86_64", {{"url", "msi"}, {"signature", "s2"}}}};
  auto update = read_release_document(Json{{"version", "0.2.0"}, {"platforms", windows}}.dump(), settings());
  ASSERT_TRUE(update);
  EXPECT_FALSE(update->has_value());  // a release for Windows alone is no update here

  // Keeps both Windows entries, so the Linux one has to be picked out from among three.
  Json all = windows;
  all["linux-x86_64"] = {{"url", "archive"}, {"signature", "s3"}};
  update = read_release_document(Json{{"version", "0.2.0"}, {"platforms", all}}.dump(), settings());
  ASSERT_TRUE(update && *update);
  EXPECT_EQ((*update)->download_url, "archive");
  EXPECT_EQ((*update)->signature, "s3");
}

TEST_F(UpdateCheckTest, ADocumentForAnotherProcessorOnlyIsNoUpdateEvenThroughTheSite) {
  // A well-formed document without an entry for this processor answers null and not updateNetwork,
  // so a release that skips one system is not shown as a failure there.
  site_->serve(latest_path(), SiteAnswer::json({{"version", "0.2.0"},
                                                {"platforms",
                                                 {{release().name + "-aarch64",
                                                   {{"url", package_url("0.2.0", package())}, {"signature", "s"}}}}}}));
  expect_null(check());
}

TEST_F(UpdateCheckTest, FaultsOfTheDocumentOrTheSiteAreNetworkFailures) {
  // Faults of the transfer and faults of the content share one code. A version must be present, be
  // a string and have no leading v, and the document must be an object with either platforms or a
  // top-level package.
  const SiteAnswer cases[] = {
      SiteAnswer::json({{"version", "0.2.0"}}, 500),
      SiteAnswer::json({{"version", "0.2.0"}}, 404),
      [] {
        SiteAnswer redirect;
        redirect.status = 302;
        redirect.headers = {"Location: /downloads/connect/windows/elsewhere.json"};
        return redirect;
      }(),
      [] {
        SiteAnswer broken = SiteAnswer::json({{"version", "0.2.0"}, {"url", "u"}, {"signature", "s"}});
        broken.break_after = 5;
        return broken;
      }(),
      [] {
        SiteAnswer text;
        text.body = "not json";
        return text;
      }(),
      SiteAnswer::json({{"notes", "no version"}}),
      SiteAnswer::json({{"version", 2}, {"url", "u"}, {"signature", "s"}}),
      SiteAnswer::json({{"version", "v0.2.0"}, {"url", "u"}, {"signature", "s"}}),
      SiteAnswer::json({{"version", "0.2.0"}}),  // no platforms and no top-level package
      SiteAnswer::json({{"version", "0.2.0"}, {"platforms", "windows"}}),
      SiteAnswer::json(Json::array()),
  };
  for (const auto& answer : cases) {
    site_->reset();
    site_->serve(latest_path(), answer);
    expect_code(check(), "updateNetwork");
  }
  // The redirect was not followed.
  EXPECT_EQ(site_->requests_for("/downloads/connect/windows/elsewhere.json"), 0u);
}

TEST_F(UpdateCheckTest, APackageOutsideTheOfficialFolderIsRefusedBeforeAnyDownload) {
  // The host without its scheme, so that the cases below can put a port, a user name or another
  // scheme around it.
  const std::string host = site_->origin().substr(std::string("https://").size());
  const std::string good = package_url("0.2.0", package());
  // The addresses vary the query, fragment, port, user, host, scheme, folder or file name. Even an
  // empty query or fragment is refused, and the version folder has to be the offered one: 0.1.9
  // fails under a document for 0.2.0.
  const std::string cases[] = {
      good + "?token=1",
      good + "?",
      good + "#",
      "https://" + host + ":8443" + package_path("0.2.0", package()),
      "https://someone@" + host + package_path("0.2.0", package()),
      "https://127.0.0.1" + package_path("0.2.0", package()),  // another host than the site's
      "http://" + host + package_path("0.2.0", package()),
      package_url("0.1.9", package()),
      package_url("0.2.0", package() + ".zip"),
      package_url("0.2.0", "..%2F" + package()),
      // Another system's package or folder.
      package_url("0.2.0", "Tavro-setup.exe"),
      package_url("0.2.0", "Tavro.msi"),
      "https://" + host + "/downloads/connect/windows/0.2.0/" + package(),
  };
  for (const auto& url : cases) {
    offer("0.2.0", url);
    expect_code(check(), "updateNetwork");
  }
  // The refusal has to rest on the document alone, so the log may hold requests for nothing else.
  for (const auto& request : site_->requests()) EXPECT_EQ(request.path(), latest_path());
}

TEST_F(UpdateCheckTest, AnEndpointThatCannotBeReachedOrIsNotHttpsFails) {
  for (const std::string& endpoint : {std::string("https://127.0.0.1:1/downloads/connect/windows/latest.json"),
                                      "http://" + site_->origin().substr(8) + latest_path(), std::string()}) {
    context_.updater.endpoints = {endpoint};
    expect_code(check(), "updateNetwork");
  }
  // Having no endpoint at all is a failure too, and is not answered as "no update".
  context_.updater.endpoints.clear();
  expect_code(check(), "updateNetwork");
}

TEST_F(UpdateCheckTest, ACheckedUpdateCarriesTheDownloadTimeLimit) {
  offer("0.2.0", package_url("0.2.0", package()));
  auto update = check_app_update(settings());
  // The message tells two failures apart: "none" when the check worked but found no update,
  // otherwise the error itself.
  ASSERT_TRUE(update && *update) << (update ? "none" : update.error());
  // The limit travels with the checked update, so whoever downloads it later needs no settings to
  // know its ten minutes.
  EXPECT_EQ((*update)->download_timeout, std::chrono::seconds(600));
  EXPECT_EQ((*update)->current_version, "0.1.46");
  EXPECT_EQ((*update)->signature, "c2ln");
}

}  // namespace
}  // namespace tavro::shell
