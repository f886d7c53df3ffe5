/*
 * Checks that open_website maps a fixed set of destination names to addresses and hands them to an
 * opener, and that a chosen folder path comes back as valid UTF-8. A recording opener shows what
 * would have been opened.
 */
#include "shell/website.h"

#include <gtest/gtest.h>

#include "support/recording_opener.h"

namespace tavro::shell {
namespace {

constexpr const char* kSite = "https://tavro.example";
constexpr const char* kAlliance = "/console/alliance";

TEST(Website, EachDestinationOpensItsPage) {
  struct Case {
    std::optional<std::string> destination;
    std::string address;
  };
  // No destination and "home" both give the bare site address, without a trailing slash. The
  // alliance page is the site followed by the path passed in as kAlliance.
  const Case cases[] = {
      {std::nullopt, "https://tavro.example"},
      {"home", "https://tavro.example"},
      {"login", "https://tavro.example/login"},
      {"register", "https://tavro.example/register"},
      {"forgot-password", "https://tavro.example/forgot-password"},
      {"privacy-en", "https://tavro.example/en/privacy-policy"},
      {"privacy-zh", "https://tavro.example/zh/privacy-policy"},
      {"recharge", "https://tavro.example/console/billing/recharge"},
      {"alliance", "https://tavro.example/console/alliance"},
  };
  for (const auto& c : cases) {
    // A new opener for each case keeps its list to the one address expected.
    testing::RecordingOpener opener;
    ASSERT_TRUE(open_website(opener, kSite, kAlliance, c.destination).ok());
    EXPECT_EQ(opener.opened(), std::vector<std::string>{c.address});
  }
}

TEST(Website, OtherNamesAreRefusedAndNothingIsOpened) {
  // Names must match exactly, in case and spacing. An empty string is refused, although a missing
  // destination opens the home page.
  for (const char* name : {"Login", "login ", " home", "HOME", "", "privacy", "https://evil.example", "../login"}) {
    testing::RecordingOpener opener;
    auto status = open_website(opener, kSite, kAlliance, std::string(name));
    ASSERT_FALSE(status.ok()) << name;
    EXPECT_EQ(status.error(), "unsupported_website_destination");
    EXPECT_TRUE(opener.opened().empty());
  }
}

TEST(Website, TheOpenersErrorTextIsTheAnswer) {
  testing::RecordingOpener opener;
  opener.fail_with("xdg-open could not be started: No such file or directory");
  auto status = open_website(opener, kSite, kAlliance, std::string("login"));
  EXPECT_EQ(status.error(), "xdg-open could not be started: No such file or directory");
}

TEST(FolderPicker, ChosenPathsAreMadeValidUnicode) {
  testing::FixedFolderPicker cancelled;
  EXPECT_EQ(select_directory_task(cancelled), std::nullopt);
  testing::FixedFolderPicker chosen(std::string("/home/u/\xE4\xB8\xAD"));
  EXPECT_EQ(select_directory_task(chosen), "/home/u/\xE4\xB8\xAD");
  // The byte FF cannot occur in UTF-8, so it is replaced by EF BF BD, the replacement character
  // U+FFFD; the valid three-byte character above passes unchanged.
  testing::FixedFolderPicker bad(std::string("/home/u/bad\xFF"));
  EXPECT_EQ(select_directory_task(bad), "/home/u/bad\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tavro::shell
