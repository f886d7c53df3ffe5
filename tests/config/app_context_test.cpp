#include "config/app_context.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include "config/embedded_assets.h"
#include "platform/desktop_runtime.h"
#include "support/temp_dir.h"

namespace tavro::config {
namespace {

const unsigned char kBytes[] = {1};

std::vector<EmbeddedAsset> table() {
  return {{"/index.html", kBytes, 1}, {"/assets/app.js", kBytes, 1}, {"/guide.html", kBytes, 1},
          {"/docs/index.html", kBytes, 1}, {"/assets/agents/sources.md", kBytes, 1}};
}

TEST(AssetLookup, ExactKeysThenHtmlThenIndexThenTheShell) {
  const auto assets = table();
  struct Case { std::string path, key; };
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
  EXPECT_NE(html->find("<title>Tavro</title>"), std::string::npos);
  for (const auto& asset : embedded_assets()) {
    EXPECT_EQ(asset.key.front(), '/');
    EXPECT_TRUE(decompress_asset(asset).has_value()) << asset.key;
  }
}

TEST(ContentSecurityPolicy, DirectivesInOrderAndTheBridgeScriptHash) {
  EXPECT_EQ(configured_content_security_policy(),
            "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data:; connect-src ipc: http://ipc.localhost");

  const std::string script = testing::read_file(std::filesystem::path(TAVRO_TEST_SOURCE_DIR) /
                                                "../src/platform/linux/bridge_script.js");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(script.data(), script.size(), digest, &length, EVP_sha256(), nullptr);
  std::string encoded(64, '\0');
  encoded.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, length)));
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
