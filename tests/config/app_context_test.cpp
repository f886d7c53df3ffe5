#include "config/app_context.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/embedded_assets.h"
#include "platform/desktop_runtime.h"
#include "support/temp_dir.h"

namespace tavro::config {
namespace {

const unsigned char kBytes[] = {1};

std::vector<EmbeddedAsset> table() {
  return {{"/index.html", kBytes, 1},
          {"/assets/app.js", kBytes, 1},
          {"/guide.html", kBytes, 1},
          {"/docs/index.html", kBytes, 1},
          {"/assets/agents/sources.md", kBytes, 1}};
}

TEST(AssetLookup, ExactKeysThenHtmlThenIndexThenTheShell) {
  const auto assets = table();
  struct Case {
    std::string path, key;
  };
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"assets/app.js", "/assets/app.js"},
      {"/guide", "/guide.html"},
      {"/docs", "/docs/index.html"},
      {"/missing.png", "/index.html"},
      {"/ASSETS/APP.JS", "/index.html"},  // keys are exact
  };
  for (const auto& c : cases) {
    const EmbeddedAsset* found = find_asset(assets, c.path);
    ASSERT_NE(found, nullptr) << c.path;
    EXPECT_EQ(found->key, c.key) << c.path;
  }
}

TEST(AssetLookup, ContentTypesByExtension) {
  EXPECT_EQ(content_type_of("/index.html"), "text/html");
  EXPECT_EQ(content_type_of("/assets/index-x.js"), "text/javascript");
  EXPECT_EQ(content_type_of("/assets/index-x.css"), "text/css");
  EXPECT_EQ(content_type_of("/assets/noto.woff2"), "font/woff2");
  EXPECT_EQ(content_type_of("/assets/a.webp"), "image/webp");
  EXPECT_EQ(content_type_of("/assets/a.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_of("/assets/a.jpg"), "image/jpeg");
  EXPECT_EQ(content_type_of("/noextension"), "application/octet-stream");
}

TEST(EmbeddedPage, TheBuiltPageIsEmbeddedAndDecompresses) {
  const EmbeddedAsset* shell = find_asset(embedded_assets(), "/");
  ASSERT_NE(shell, nullptr);
  auto html = decompress_asset(*shell);
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(html->find("<title>Tavro Desktop</title>"), std::string::npos);
  for (const auto& asset : embedded_assets()) {
    EXPECT_EQ(asset.key.front(), '/');
    EXPECT_TRUE(decompress_asset(asset).has_value()) << asset.key;
  }
}

// The page build's files: the 14 the page uses and the 13 it carries. The letters
// after "index-" and "ui-" are a tag of the build.
TEST(EmbeddedPage, HoldsExactlyThePagesFilesAndTheShellNamesThem) {
  const std::vector<std::string> fixed = {"/index.html",
                                          "/assets/tavro-icon.png",
                                          "/assets/tavro-logo-dark.png",
                                          "/assets/login-backdrop.webp",
                                          "/assets/login-heading-blank.webp",
                                          "/assets/workspace-wallet.webp",
                                          "/assets/support-qr.jpg",
                                          "/assets/agents/desktop-claude.png",
                                          "/assets/agents/desktop-codex.png",
                                          "/assets/agents/workbuddy.png",
                                          "/assets/agents/deepseek-harness.png",
                                          "/assets/tavro-logo-white.png",
                                          "/assets/v25-A-login-anim.gif",
                                          "/assets/v25-A-otp-anim.gif",
                                          "/assets/agents/deepseek-harness-official.png",
                                          "/assets/agents/cli-claude.png",
                                          "/assets/agents/cli-kimi.png",
                                          "/assets/agents/chatgpt.svg",
                                          "/assets/agents/claude.svg",
                                          "/assets/agents/claude-code.svg",
                                          "/assets/agents/codex.svg",
                                          "/assets/agents/kimi-code.svg",
                                          "/assets/agents/workbuddy-official.svg",
                                          "/assets/agents/sources.md"};
  const std::vector<std::pair<std::string, std::string>> tagged = {
      {"/assets/index-", ".js"}, {"/assets/index-", ".css"}, {"/assets/noto-sans-sc-ui-", ".woff2"}};
  std::vector<std::string> keys;
  for (const auto& asset : embedded_assets()) keys.emplace_back(asset.key);
  EXPECT_EQ(keys.size(), 27u);
  for (const auto& key : fixed) EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
  auto tagged_key = [&](const std::pair<std::string, std::string>& form) {
    std::vector<std::string> found;
    for (const auto& key : keys) {
      if (key.starts_with(form.first) && key.ends_with(form.second)) found.push_back(key);
    }
    return found;
  };
  const auto script = tagged_key(tagged[0]);
  const auto sheet = tagged_key(tagged[1]);
  const auto font = tagged_key(tagged[2]);
  ASSERT_EQ(script.size(), 1u);
  ASSERT_EQ(sheet.size(), 1u);
  ASSERT_EQ(font.size(), 1u);

  const auto html = decompress_asset(*find_asset(embedded_assets(), "/index.html"));
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(html->find("src=\"" + script[0] + "\""), std::string::npos) << *html;
  EXPECT_NE(html->find("href=\"" + sheet[0] + "\""), std::string::npos) << *html;
  // No inline script or style, so no hash of the shell itself is needed.
  EXPECT_EQ(html->find("<script>"), std::string::npos);
  EXPECT_EQ(html->find("<style"), std::string::npos);
  EXPECT_EQ(html->find(" style="), std::string::npos);
  const auto css = decompress_asset(*find_asset(embedded_assets(), sheet[0]));
  ASSERT_TRUE(css.has_value());
  EXPECT_NE(css->find(font[0]), std::string::npos);
}

TEST(ContentSecurityPolicy, DirectivesInOrderAndTheBridgeScriptHash) {
  EXPECT_EQ(configured_content_security_policy(),
            "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data:; connect-src ipc: http://ipc.localhost");

  const std::string script = testing::read_test_fixture("../src/platform/linux/bridge_script.js");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(script.data(), script.size(), digest, &length, EVP_sha256(), nullptr);
  std::string encoded(64, '\0');
  encoded.resize(
      static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, length)));
  const std::string hash_source = bridge_script_hash_source();
  EXPECT_EQ(hash_source, "'sha256-" + encoded + "'");
  EXPECT_EQ(hash_source.size(), 53u);

  EXPECT_EQ(platform::served_content_security_policy(configured_content_security_policy(), hash_source),
            configured_content_security_policy() + "; script-src 'self' tavro://localhost " + hash_source);
}

TEST(AppContext, IdentityWindowAndUpdater) {
  auto context = build_app_context();
  ASSERT_TRUE(context.ok());
  EXPECT_EQ(context->version, "0.1.46");
  EXPECT_EQ(context->product_name, "Tavro Connect");
  EXPECT_EQ(context->window.label, "main");
  EXPECT_EQ(context->window.title, "Tavro");
  EXPECT_EQ(context->window.width, 980);
  EXPECT_EQ(context->window.height, 701);
  EXPECT_FALSE(context->window.resizable);
  EXPECT_FALSE(context->window.visible);
  ASSERT_EQ(context->updater.endpoints.size(), 1u);
  EXPECT_NE(context->updater.endpoints[0].find("/downloads/connect/windows/latest.json"), std::string::npos);
  EXPECT_EQ(context->updater.pubkey.size(), 152u);
  EXPECT_TRUE(context->updater.require_signed_version);
  EXPECT_EQ(context->updater.install_mode, "passive");
  EXPECT_EQ(context->capabilities.size(), 9u);
  for (const auto& capability : context->capabilities) EXPECT_EQ(capability.find("updater"), std::string::npos);
}

}  // namespace
}  // namespace tavro::config
