/*
 * Checks the rules that decide whether an update's address is official, along with the platform
 * keys and the error codes of the updater. An official address uses https, the site's host, no
 * port other than 443, and a path made of /downloads/connect/, the platform, the exact version and
 * one file name. The file name rule is tested first on its own, and the address tables repeat some
 * of its cases. The endings are passed in by the caller, so the Windows and Linux rules can be
 * tested on the same machine.
 */
#include "shell/release_url.h"

#include <gtest/gtest.h>

#include "platform/release_platform.h"
#include "shell/update_check.h"
#include "shell/update_errors.h"

namespace tavro::shell {
namespace {

// Plain suffixes, compared with case. The dash and the dot belong to them, so `Tavro.exe` does not
// match the first one.
const std::vector<std::string> kEndings = {"-setup.exe", ".msi"};

TEST(ReleaseUrl, FileNameRule) {
  struct Case {
    const char* name;
    bool safe;
  };
  // A fitting ending is not enough: `..%2FTavro.msi` ends in .msi but is refused for its encoded
  // slash. %2F and %5C are caught in both spellings of the hex digits. A name that consists only
  // of the ending passes.
  const Case cases[] = {
      {"Tavro_0.2.0_x64-setup.exe", true},
      {"Tavro_0.2.0_x64_en-US.msi", true},
      {"-setup.exe", true},
      {".msi", true},
      {"Tavro-SETUP.EXE", false},
      {"Tavro.MSI", false},
      {"Tavro-setup.Exe", false},
      {"Tavro.msi.zip", false},
      {"Tavro.msi.", false},
      {"Tavro-setup.exe ", false},
      {"Tavro.exe", false},
      {"sub/Tavro.msi", false},
      {"..%2FTavro.msi", false},
      {"..%2fTavro.msi", false},
      {"..%5cTavro-setup.exe", false},
      {"..%5CTavro-setup.exe", false},
      {"a%2F.msi", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_safe_installer_file_name(c.name, kEndings), c.safe) << c.name;
  // An empty list of endings refuses the name; it does not mean that any ending will do.
  EXPECT_FALSE(is_safe_installer_file_name("Tavro.msi", {}));
}

TEST(ReleaseUrl, OfficialAddressRule) {
  const std::string site = "https://tavro.ai";
  // The query and fragment cases append to this accepted address, so the added characters alone
  // can be the cause of a refusal.
  const std::string good = "https://tavro.ai/downloads/connect/windows/1.2.0/Tavro_1.2.0_x64-setup.exe";
  struct Case {
    std::string url;
    bool official;
  };
  const Case cases[] = {
      {good, true},
      {"https://tavro.ai/downloads/connect/windows/1.2.0/Tavro_1.2.0_x64_en-US.msi", true},
      {"https://tavro.ai:443/downloads/connect/windows/1.2.0/Tavro-setup.exe", true},
      {"https://TAVRO.AI/downloads/connect/windows/1.2.0/Tavro-setup.exe", true},
      {"http://tavro.ai/downloads/connect/windows/1.2.0/Tavro-setup.exe", false},
      {"HTTPS://tavro.ai/downloads/connect/windows/1.2.0/Tavro-setup.exe", false},
      {"https://tavro.ai:8443/downloads/connect/windows/1.2.0/Tavro-setup.exe", false},
      {"https://tavro.ai:/downloads/connect/windows/1.2.0/Tavro-setup.exe", false},
      {"https://user@tavro.ai/downloads/connect/windows/1.2.0/Tavro-setup.exe", false},
      {"https://user:pw@tavro.ai/downloads/connect/windows/1.2.0/Tavro-setup.exe", false},
      {"https://cdn.tavro.ai/downloads/connect/windows/1.2.0/Tavro-setup.exe", false},
      {"https://tavro.ai.evil.example/downloads/connect/windows/1.2.0/Tavro-setup.exe", false},
      {"https://evil.example/downloads/connect/windows/1.2.0/Tavro-setup.exe", false},
      {good + "?", false},
      {good + "?x=1", false},
      {good + "#", false},
      {good + "#top", false},
      {"https://tavro.ai/downloads/connect/windows/1.1.0/Tavro-setup.exe", false},
      {"https://tavro.ai/downloads/connect/windows/1.2.0-rc.1/Tavro-setup.exe", false},
      {"https://tavro.ai/downloads/connect/windows/1.2.0.1/Tavro-setup.exe", false},
      {"https://tavro.ai/downloads/connect/macos/1.2.0/Tavro-setup.exe", false},
      {"https://tavro.ai/downloads/windows/1.2.0/Tavro-setup.exe", false},
      {"https://tavro.ai/other/downloads/connect/windows/1.2.0/Tavro-setup.exe", false},
      {"https://tavro.ai/downloads/connect/windows/1.2.0/nested/Tavro-setup.exe", false},
      {"https://tavro.ai/downloads/connect/windows/1.2.0/../1.2.0/Tavro-setup.exe", false},
      {"https://tavro.ai/downloads/connect/windows/1.2.0/..%2FTavro-setup.exe", false},
      {"https://tavro.ai/downloads/connect/windows/1.2.0/x%5cTavro-setup.exe", false},
      {"https://tavro.ai/downloads/connect/windows/1.2.0/Tavro-setup.exe.zip", false},
      {"https://tavro.ai/downloads/connect/windows/1.2.0/", false},
      {"https://tavro.ai/downloads/connect/windows/1.2.0", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_official_release_url(c.url, "1.2.0", "windows", kEndings, site), c.official) << c.url;
  }
  // The version is matched as the update reports it, build metadata included.
  EXPECT_TRUE(is_official_release_url("https://tavro.ai/downloads/connect/windows/1.2.0+b7/T.msi", "1.2.0+b7",
                                      "windows", kEndings, site));
  // The other direction: a folder without the build metadata does not satisfy an update that
  // reports 1.2.0+b7.
  EXPECT_FALSE(is_official_release_url("https://tavro.ai/downloads/connect/windows/1.2.0/T.msi", "1.2.0+b7", "windows",
                                       kEndings, site));
  // The site origin's port does not widen the rule: only the default port is official.
  EXPECT_FALSE(is_official_release_url("https://127.0.0.1:8443/downloads/connect/windows/1.2.0/T.msi", "1.2.0",
                                       "windows", kEndings, "https://127.0.0.1:8443"));
}

TEST(ReleaseUrl, LinuxPackageAddresses) {
  // The architecture is part of the ending, so an aarch64 archive, or one that names no
  // architecture, fails on its file name alone.
  const std::vector<std::string> endings = {"-linux-x86_64.tar.gz"};
  const std::string site = "https://tavro.ai";
  struct Case {
    std::string url;
    bool official;
  };
  // The version is matched in the folder only. A file name without a version passes in 1.2.0,
  // while one that says 1.2.0 fails in the folder 1.1.0. The ending must come last, which rules
  // out the .sig file beside the archive.
  const Case cases[] = {
      {"https://tavro.ai/downloads/connect/linux/1.2.0/tavro-connect-1.2.0-linux-x86_64.tar.gz", true},
      {"https://tavro.ai/downloads/connect/linux/1.2.0/-linux-x86_64.tar.gz", true},
      {"https://tavro.ai/downloads/connect/linux/1.2.0/tavro-connect-1.2.0-linux-x86_64.tar.gz.sig", false},
      {"https://tavro.ai/downloads/connect/linux/1.2.0/tavro-connect-1.2.0-linux-x86_64.TAR.GZ", false},
      {"https://tavro.ai/downloads/connect/linux/1.2.0/tavro-connect-1.2.0-linux-aarch64.tar.gz", false},
      {"https://tavro.ai/downloads/connect/linux/1.2.0/tavro-connect-1.2.0.tar.gz", false},
      {"https://tavro.ai/downloads/connect/linux/1.2.0/Tavro_1.2.0_x64-setup.exe", false},
      {"https://tavro.ai/downloads/connect/windows/1.2.0/tavro-connect-1.2.0-linux-x86_64.tar.gz", false},
      {"https://tavro.ai/downloads/connect/linux/1.1.0/tavro-connect-1.2.0-linux-x86_64.tar.gz", false},
      {"https://tavro.ai/downloads/connect/linux/1.2.0/..%2F-linux-x86_64.tar.gz", false},
      {"https://tavro.ai/downloads/connect/linux/1.2.0/tavro-connect-1.2.0-linux-x86_64.tar.gz?", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_official_release_url(c.url, "1.2.0", "linux", endings, site), c.official) << c.url;
  }
}

TEST(ReleaseUrl, PlatformRecordAndKeysInOrder) {
  // This system's packages: one archive form, published under "linux" with the plain key only.
  EXPECT_EQ(platform::release_platform().name, "linux");
  // release_platform() describes the system this test is built for, so these values hold for a
  // Linux build. platform_keys takes the platform as an argument, which lets the Windows keys be
  // checked here as well.
  EXPECT_EQ(platform::release_platform().package_endings, std::vector<std::string>{"-linux-x86_64.tar.gz"});
  EXPECT_EQ(platform::release_platform().bundle, std::nullopt);
  EXPECT_EQ(platform_keys("linux", std::nullopt), std::vector<std::string>{"linux-x86_64"});
  // With a bundle there are two keys, the specific one first, so a reader that tries them in order
  // meets the nsis entry before the plain one. Without a bundle only the plain key remains.
  EXPECT_EQ(platform_keys("windows", std::string("nsis")),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(platform_keys("windows", std::nullopt), (std::vector<std::string>{"windows-x86_64"}));
}

TEST(UpdateErrorCode, OneCodePerKindOfFailure) {
  using Kind = UpdaterFailure::Kind;
  struct Case {
    UpdaterFailure failure;
    const char* code;
  };
  // For Kind::Io the error code decides: permission_denied and operation_not_permitted share
  // updatePermission, and a full disk has updateSpace. A read-only file system and an empty code
  // get the general updateInstallError, the same as a failed installer.
  const Case cases[] = {
      {{Kind::Signature, {}, ""}, "updateSignature"},
      {{Kind::Io, std::make_error_code(std::errc::permission_denied), ""}, "updatePermission"},
      {{Kind::Io, std::make_error_code(std::errc::operation_not_permitted), ""}, "updatePermission"},
      {{Kind::Io, std::make_error_code(std::errc::no_space_on_device), ""}, "updateSpace"},
      {{Kind::Io, std::make_error_code(std::errc::read_only_file_system), ""}, "updateInstallError"},
      {{Kind::Io, {}, ""}, "updateInstallError"},
      {{Kind::InstallerFailed, {}, ""}, "updateInstallError"},
      {{Kind::Network, {}, ""}, "updateNetwork"},
  };
  for (const auto& c : cases) EXPECT_EQ(update_error_code(c.failure), c.code) << c.code;
}

}  // namespace
}  // namespace tavro::shell
