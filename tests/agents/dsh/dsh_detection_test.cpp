// Detection of DeepSeek Harness over a real home: connected only while the
// inspected profile holds the program's provider, nothing turns it off and the
// credential file stores its key; every other reading is a single warning or
// none; installation and version from a fake `dsh` and a fake desktop install.
#include <gtest/gtest.h>

#include "agents/dsh/dsh_detection.h"
#include "dsh_fixture.h"
#include "fakes/fake_registry.h"
#include "support/local_request_of.h"
#include "support/search_sandbox.h"
#include "support/test_environment.h"

namespace tavro::agents::dsh {
namespace {

using testing::DshHome;
using testing::read_file;
using testing::SearchSandbox;
using testing::write_file;

const std::string kProvider =
    "      tavro:\n"
    "        displayName: Tavro\n"
    "        apiKeyEnv: TAVRO_DSH_API_KEY\n"
    "        api: anthropic-messages\n"
    "        baseURL: https://gateway.test\n"
    "        models:\n"
    "          - id: deepseek-v4\n"
    "            name: DeepSeek V4\n"
    "          - id: deepseek-r2\n";
const std::string kConnected = "- id: llm-pi-ai\n  config:\n    providers:\n" + kProvider;
const std::string kKey = testing::kDshKeyFile;

class DshDetection : public ::testing::Test {
 protected:
  DshDetection() { box_.env.set("PATH", "/usr/bin:/bin"); }

  std::filesystem::path fake_dsh(const std::string& body) {
    return SearchSandbox::write_program(box_.home() / ".local/bin/dsh", body);
  }
  // A desktop install in the per-user program folder, with or without the
  // version of its package description.
  std::filesystem::path fake_desktop(const std::optional<std::string>& version) {
    const auto folder = box_.root / "local" / "Programs" / "DeepSeek Harness";
    write_file(folder / "DeepSeek Harness.exe", "MZ");
    if (version) {
      write_file(folder / "resources" / "app" / "package.json",
                 R"({"name": "deepseek-harness", "version": ")" + *version + R"("})");
    }
    box_.env.set("LOCALAPPDATA", (box_.root / "local").string());
    return folder / "DeepSeek Harness.exe";
  }

  Json detect() {
    auto answer = detect_dsh(testing::request_of(Json{{"home", dsh_.home().string()}}), testing::kTestGatewayOrigin,
                             testing::environment_with(registry_));
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json();
  }

  // Only the connection keys.
  static Json route_of(const Json& status) {
    return Json{{"connected", status.at("connected")},
                {"configuredModel", status.at("configuredModel")},
                {"configuredModelLabel", status.at("configuredModelLabel")},
                {"configuredProtocol", status.at("configuredProtocol")},
                {"warnings", status.at("warnings")}};
  }

  SearchSandbox box_;
  testing::FakeRegistry registry_;
  DshHome dsh_;
};

TEST_F(DshDetection, AConnectedHomeAndItsExactAnswer) {
  const auto dsh = fake_dsh("echo 'dsh 1.4.2'\n");
  write_file(dsh_.profile("web"), kConnected);
  write_file(dsh_.credentials(), kKey);
  EXPECT_EQ(detect(), (Json{{"agentId", "deepseek-harness"},
                            {"available", true},
                            {"cliInstalled", true},
                            {"configExists", true},
                            {"configPath", dsh_.profile("web").string()},
                            {"configuredModel", "deepseek-v4"},
                            {"configuredModelLabel", "DeepSeek V4"},
                            {"configuredProtocol", "anthropic-messages"},
                            {"connected", true},
                            {"desktopInstalled", false},
                            {"home", dsh_.home().string()},
                            {"installPath", dsh.string()},
                            {"supported", true},
                            {"version", "1.4.2"},
                            {"versionKind", "application"},
                            {"versionSource", "cli-command"},
                            {"versionStatus", "ok"},
                            {"versionTarget", "cli"},
                            {"warnings", Json::array()}}));
}

TEST_F(DshDetection, EachReasonForNotConnectedIsOneWarningOrNone) {
  const Json not_connected{{"connected", false},
                           {"configuredModel", nullptr},
                           {"configuredModelLabel", nullptr},
                           {"configuredProtocol", nullptr},
                           {"warnings", Json::array()}};
  auto warned = [&](const std::string& warning) {
    Json expected = not_connected;
    expected["warnings"] = Json::array({warning});
    return expected;
  };
  const struct {
    const char* name;
    std::string home_patch;
    std::string web;
    std::optional<std::string> credentials;
    Json expected;
  } cases[] = {
      {"a home-level patch that disables the credential store", "- id: credentials\n  disabled: true\n", kConnected,
       kKey, warned("dsh_config_conflict: The home-level patch disables the native credential store")},
      {"a home-level patch that configures llm-pi-ai", "- id: llm-pi-ai\n  config:\n    providers: {}\n", kConnected,
       kKey, warned("dsh_config_conflict: The home-level cordis.patch.yml overrides llm-pi-ai")},
      {"a disabled credential store", "", "- id: credentials\n  disabled: true\n" + kConnected, kKey, not_connected},
      {"a disabled llm-pi-ai", "", kConnected + "  disabled: true\n", kKey, not_connected},
      {"a provider with a trailing slash", "",
       kConnected.substr(0, kConnected.find("https://gateway.test")) + "https://gateway.test/\n" +
           kConnected.substr(kConnected.find("        models:")),
       kKey, not_connected},
      {"no provider", "", "- id: theme\n", kKey, not_connected},
      {"no credential file", "", kConnected, std::nullopt, not_connected},
      {"a blank key", "", kConnected, "version: 1\nrefs:\n  TAVRO_DSH_API_KEY: '  '\n", not_connected},
      {"a key under another name", "", kConnected, "version: 1\nrefs:\n  OTHER: sk-dsh-live\n", not_connected},
      {"a credential file to migrate", "", kConnected, "version: 2\n",
       warned("invalid_config: Open DeepSeek Harness to migrate the credential file before connecting")},
      {"a profile that is no YAML", "", "- id: [\n", kKey,
       warned("invalid_config: Invalid DeepSeek Harness profile YAML at line 2, column 1")},
      {"two llm-pi-ai entries", "", kConnected + kConnected, kKey,
       warned("dsh_config_conflict: Duplicate llm-pi-ai patch")},
  };
  for (const auto& c : cases) {
    DshHome home;
    write_file(home.home_patch(), c.home_patch);
    write_file(home.profile("web"), c.web);
    if (c.credentials) write_file(home.credentials(), *c.credentials);
    auto answer = detect_dsh(testing::request_of(Json{{"home", home.home().string()}}), testing::kTestGatewayOrigin,
                             testing::environment_with(registry_));
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ(route_of(*answer), c.expected) << c.name;
    EXPECT_EQ(answer->at("configExists"), true) << c.name;
  }
}

TEST_F(DshDetection, AProviderWithoutModelsNamesItsProtocolButIsNotConnected) {
  write_file(dsh_.profile("web"), kConnected.substr(0, kConnected.find("        models:")) + "        models: []\n");
  write_file(dsh_.credentials(), kKey);
  EXPECT_EQ(route_of(detect()), (Json{{"connected", false},
                                      {"configuredModel", nullptr},
                                      {"configuredModelLabel", nullptr},
                                      {"configuredProtocol", "anthropic-messages"},
                                      {"warnings", Json::array()}}));
}

TEST_F(DshDetection, TheWebProfileIsReadWheneverItIsThereElseTheDesktopOne) {
  write_file(dsh_.profile("desktop"), kConnected);
  write_file(dsh_.credentials(), kKey);
  Json status = detect();
  EXPECT_EQ(status.at("configPath"), dsh_.profile("desktop").string());
  EXPECT_EQ(status.at("connected"), true);

  write_file(dsh_.profile("web"), "- id: theme\n");
  status = detect();
  EXPECT_EQ(status.at("configPath"), dsh_.profile("web").string());
  EXPECT_EQ(status.at("connected"), false);

  std::filesystem::remove(dsh_.profile("web"));
  std::filesystem::remove(dsh_.profile("desktop"));
  status = detect();
  EXPECT_EQ(status.at("configPath"), dsh_.profile("desktop").string());
  EXPECT_EQ(status.at("configExists"), false);
  EXPECT_EQ(status.at("connected"), false);
  EXPECT_EQ(status.at("warnings"), Json::array());
}

TEST_F(DshDetection, InstallationAndVersion) {
  auto install = [](const Json& status) {
    return Json{{"available", status.at("available")},
                {"cliInstalled", status.at("cliInstalled")},
                {"desktopInstalled", status.at("desktopInstalled")},
                {"installPath", status.at("installPath")},
                {"version", status.at("version")},
                {"versionStatus", status.at("versionStatus")},
                {"versionTarget", status.at("versionTarget")}};
  };
  EXPECT_EQ(install(detect()), (Json{{"available", false},
                                     {"cliInstalled", false},
                                     {"desktopInstalled", false},
                                     {"installPath", nullptr},
                                     {"version", nullptr},
                                     {"versionStatus", "not_installed"},
                                     {"versionTarget", "cli"}}));

  const auto dsh = fake_dsh("echo 'dsh 1.4.2'\nexit 3\n");
  EXPECT_EQ(install(detect()), (Json{{"available", false},
                                     {"cliInstalled", true},
                                     {"desktopInstalled", false},
                                     {"installPath", dsh.string()},
                                     {"version", nullptr},
                                     {"versionStatus", "command_failed"},
                                     {"versionTarget", "cli"}}));
  fake_dsh("echo 'not a version'\n");
  EXPECT_EQ(install(detect()).at("available"), true);

  // A desktop application without a readable version: the `dsh` version stands in.
  fake_dsh("echo 'dsh 1.4.2'\n");
  const auto desktop = fake_desktop(std::nullopt);
  EXPECT_EQ(install(detect()), (Json{{"available", true},
                                     {"cliInstalled", true},
                                     {"desktopInstalled", true},
                                     {"installPath", desktop.string()},
                                     {"version", "1.4.2"},
                                     {"versionStatus", "ok"},
                                     {"versionTarget", "cli"}}));
  fake_desktop("2.3.0");
  EXPECT_EQ(install(detect()), (Json{{"available", true},
                                     {"cliInstalled", true},
                                     {"desktopInstalled", true},
                                     {"installPath", desktop.string()},
                                     {"version", "2.3.0"},
                                     {"versionStatus", "ok"},
                                     {"versionTarget", "desktop"}}));
  std::filesystem::remove(dsh);
  std::filesystem::remove_all(desktop.parent_path() / "resources");
  EXPECT_EQ(install(detect()), (Json{{"available", true},
                                     {"cliInstalled", false},
                                     {"desktopInstalled", true},
                                     {"installPath", desktop.string()},
                                     {"version", nullptr},
                                     {"versionStatus", "metadata_unavailable"},
                                     {"versionTarget", "desktop"}}));
}

TEST_F(DshDetection, OnlyARefusedHomeIsAnError) {
  for (const Json& payload : {Json::object(), Json{{"home", "relative"}}, Json{{"home", "  "}}}) {
    EXPECT_FALSE(
        detect_dsh(testing::request_of(payload), testing::kTestGatewayOrigin, testing::environment_with(registry_)))
        << payload;
  }
  write_file(dsh_.home() / "profiles" / "web" / "real.yml", kConnected);
  std::filesystem::create_symlink(dsh_.home() / "profiles" / "web" / "real.yml", dsh_.profile("web"));
  write_file(dsh_.credentials(), kKey);
  const Json status = detect();
  EXPECT_EQ(status.at("configPath"), dsh_.profile("web").string());
  EXPECT_EQ(status.at("configExists"), false);
  EXPECT_EQ(status.at("connected"), false);
  ASSERT_EQ(status.at("warnings").size(), 1u);
  EXPECT_EQ(status.at("warnings")[0].get<std::string>().rfind("unsafe_path:", 0), 0u) << status.at("warnings");
}

}  // namespace
}  // namespace tavro::agents::dsh
