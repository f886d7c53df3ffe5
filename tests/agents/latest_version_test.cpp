/*
 * Checks how a version is picked out of replies in three shapes: an array of directory entries, a
 * store catalogue under "Product", and an object with a "version" field. parse_latest_version gets
 * only the reply, so the shape itself decides how it is read. listing() and store() build the
 * nested shapes, which leaves just names and versions in the case tables. A reply without a usable
 * version gives nullopt.
 */
#include "agents/latest_version.h"

#include <gtest/gtest.h>

namespace tavro::agents {
namespace {

// Starts from an explicit array, so a listing without entries is still an array and not null.
Json listing(std::initializer_list<std::pair<const char*, const char*>> entries) {
  Json out = Json::array();
  for (const auto& [type, name] : entries) out.push_back({{"type", type}, {"name", name}});
  return out;
}

// Each inner list becomes one sku with its own packages, so a case can spread versions over
// several skus or keep them in one.
Json store(std::initializer_list<std::initializer_list<const char*>> skus) {
  Json availabilities = Json::array();
  for (const auto& sku : skus) {
    Json packages = Json::array();
    for (const char* name : sku) packages.push_back({{"PackageFullName", name}});
    availabilities.push_back({{"Sku", {{"Properties", {{"Packages", packages}}}}}});
  }
  return {{"Product", {{"DisplaySkuAvailabilities", availabilities}}}};
}

TEST(LatestVersion, WingetListings) {
  struct Case {
    Json reply;
    std::optional<std::string> version;
  };
  // Numbers are compared as numbers, so 1.0.10 beats 1.0.9, and a pre-release does not beat its
  // release. Four numbers, a leading v and a leading zero are refused here, and entries that are
  // not of type "dir" are passed over.
  const Case cases[] = {
      {listing({{"dir", "1.0.9"}, {"dir", "1.0.10"}, {"dir", "1.0.10-beta"}, {"file", "2.0.0"}}), "1.0.10"},
      {listing({{"dir", "1.0.0.0"}, {"dir", "v2.0.0"}, {"dir", "01.0.0"}}), std::nullopt},
      {listing({{"dir", "1.0.0+2"}, {"dir", "1.0.0+10"}, {"dir", "1.0.0"}}), "1.0.0+10"},  // build metadata orders too
      {listing({{"dir", "1.0.0-rc.1"}, {"dir", "1.0.0-beta.11"}}), "1.0.0-rc.1"},
      {Json::array({Json{{"type", "dir"}, {"name", 5}}, Json("1.0.0"), Json{{"name", "9.9.9"}}}), std::nullopt},
      {Json::array({Json{{"version", "2.1.3"}}}), std::nullopt},  // an array is never an npm document
      {Json::array(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_latest_version(c.reply), c.version) << c.reply.dump();
}

TEST(LatestVersion, StoreCatalogue) {
  struct Case {
    Json reply;
    std::optional<std::string> version;
  };
  // The name, architecture and publisher suffix must all match, so the higher 27 and 28 versions
  // lose to 1.2.0.0. The 1.2 and 1.2.0 pairs come in both orders to show that position does not
  // decide.
  const Case cases[] = {
      {store({{"OpenAI.Codex_26.325.3894.0_x64__2p2nqsd0c76g0", "OpenAI.Codex_26.1000.1.0_x64__2p2nqsd0c76g0"}}),
       "26.1000.1.0"},
      {store({{"OpenAI.Codex_27.0.0.0_arm64__2p2nqsd0c76g0", "OpenAI.Codex_27.0.0.0_x64__8wekyb3d8bbwe",
               "openai.codex_28.0.0.0_x64__2p2nqsd0c76g0", "OpenAI.Codex_1.2.0.0_x64__2p2nqsd0c76g0"}}),
       "1.2.0.0"},
      {store({{"OpenAI.Codex_1.2_x64__2p2nqsd0c76g0"}, {"OpenAI.Codex_1.2.0_x64__2p2nqsd0c76g0"}}), "1.2.0"},
      {store({{"OpenAI.Codex_1.2.0_x64__2p2nqsd0c76g0", "OpenAI.Codex_1.2_x64__2p2nqsd0c76g0"}}), "1.2.0"},
      {store({{}}), std::nullopt},
      {Json{{"Product", {{"DisplaySkuAvailabilities", Json::array({Json{{"Sku", 1}}})}}}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_latest_version(c.reply), c.version) << c.reply.dump();
}

TEST(LatestVersion, StorePackageNames) {
  EXPECT_EQ(store_package_version("x64", Json{{"PackageFullName", "OpenAI.Codex_26.1.0.0_x64__2p2nqsd0c76g0"}}),
            "26.1.0.0");
  // Each name breaks one part of the pattern: nothing after the prefix, an empty or missing
  // version, an extra character at the end, or no underscore after the name.
  for (const char* name : {"OpenAI.Codex_", "OpenAI.Codex__x64__2p2nqsd0c76g0", "OpenAI.Codex_x64__2p2nqsd0c76g0",
                           "OpenAI.Codex_1.0.0_x64__2p2nqsd0c76g0x", "OpenAI.Codexx1.0.0_x64__2p2nqsd0c76g0"}) {
    EXPECT_EQ(store_package_version("x64", Json{{"PackageFullName", name}}), std::nullopt) << name;
  }
  EXPECT_EQ(store_package_version("x64", Json{{"PackageFullName", 1}}), std::nullopt);
}

TEST(LatestVersion, NpmDocuments) {
  struct Case {
    Json reply;
    std::optional<std::string> version;
  };
  // Here a leading v is dropped and the text from a comma on is cut off, while 0.0.0 counts as no
  // version. In the last case the malformed catalogue does not keep the version field from being
  // used.
  const Case cases[] = {
      {Json{{"version", "2.1.3"}}, "2.1.3"},
      {Json{{"version", "v2.1.3"}}, "2.1.3"},
      {Json{{"version", "2.1.3,2.1.4"}}, "2.1.3"},
      {Json{{"version", "0.0.0"}}, std::nullopt},
      {Json{{"name", "@openai/codex"}}, std::nullopt},
      {Json{{"version", 2}}, std::nullopt},
      {Json("2.1.3"), std::nullopt},
      {Json{{"Product", {{"DisplaySkuAvailabilities", "x"}}}, {"version", "3.0.0"}}, "3.0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_latest_version(c.reply), c.version) << c.reply.dump();
}

}  // namespace
}  // namespace tavro::agents
