/*
 * Pins the text rules for splitting and joining search-path lists in their Windows and POSIX
 * forms. Double quotes group characters in the Windows list but are ordinary characters in the
 * POSIX one. Either join returns nullopt when an entry holds a character its form cannot carry, so
 * a caller must handle a refusal.
 */
#include "platform/search_path_rules.h"

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

using Entries = std::vector<std::string>;

TEST(WindowsPathList, SplitsAtSemicolonsOutsideQuotes) {
  const std::vector<std::pair<std::string, Entries>> cases = {
      {"", {}},
      {"C:\\a", {"C:\\a"}},
      {"C:\\a;D:\\b", {"C:\\a", "D:\\b"}},
      {"C:\\a;;D:\\b", {"C:\\a", "", "D:\\b"}},
      {";", {"", ""}},
      {"C:\\a;", {"C:\\a", ""}},
      {"\"C:\\tools;x\";D:\\b", {"C:\\tools;x", "D:\\b"}},
      {"C:\\pro\"gram fi\"les;x", {"C:\\program files", "x"}},
      {"\"unclosed;still inside", {"unclosed;still inside"}},
  };
  // Empty text gives no entries, yet a lone `;` gives two empty ones. Quotes are dropped and may
  // open in mid-entry, and an unclosed one runs to the end of the text.
  for (const auto& [text, expected] : cases) EXPECT_EQ(split_windows_path_list(text), expected) << text;
}

TEST(WindowsPathList, JoinQuotesEntriesWithSemicolonsAndRefusesQuotes) {
  EXPECT_EQ(join_windows_path_list({}), "");
  EXPECT_EQ(join_windows_path_list({"C:\\a", "", "D:\\b"}), "C:\\a;;D:\\b");
  EXPECT_EQ(join_windows_path_list({"C:\\bin", "C:\\tools;x"}), "C:\\bin;\"C:\\tools;x\"");
  // One entry with a quote fails the whole join; it is neither skipped nor altered.
  EXPECT_EQ(join_windows_path_list({"C:\\bin", "C:\\say \"hi\""}), std::nullopt);
  // What the split read from a quoted registry value comes back quoted.
  EXPECT_EQ(join_windows_path_list(split_windows_path_list("\"C:\\tools;x\";C:\\y")), "\"C:\\tools;x\";C:\\y");
}

TEST(WindowsPathJoin, PutsABackslashUnlessTheBaseEndsWithASeparator) {
  EXPECT_EQ(windows_path_join("C:\\Users\\me", ".local/bin"), "C:\\Users\\me\\.local/bin");
  EXPECT_EQ(windows_path_join("C:\\Users\\me\\", "npm"), "C:\\Users\\me\\npm");
  // A forward slash counts as a separator too, so no backslash follows it.
  EXPECT_EQ(windows_path_join("C:/Users/me/", "npm"), "C:/Users/me/npm");
  EXPECT_EQ(windows_path_join("", "npm"), "npm");
}

TEST(WindowsExecutableCandidates, TriesExeThenCmdThenBatAndNeverTheBareName) {
  EXPECT_EQ(windows_executable_candidates("C:\\tools", "codex"),
            (Entries{"C:\\tools\\codex.exe", "C:\\tools\\codex.cmd", "C:\\tools\\codex.bat"}));
}

TEST(PosixPathList, SplitsAtEveryColonAndJoinRefusesColons) {
  EXPECT_EQ(split_posix_path_list(""), Entries{});
  EXPECT_EQ(split_posix_path_list("/a:/b"), (Entries{"/a", "/b"}));
  EXPECT_EQ(split_posix_path_list("/a::/b:"), (Entries{"/a", "", "/b", ""}));
  EXPECT_EQ(split_posix_path_list("/with \"quotes\""), (Entries{"/with \"quotes\""}));
  EXPECT_EQ(join_posix_path_list({"/a", "/b c"}), "/a:/b c");
  // Quoting cannot protect a colon here, so the entry is refused.
  EXPECT_EQ(join_posix_path_list({"/a", "/b:c"}), std::nullopt);
  EXPECT_EQ(join_posix_path_list({"/with \"quotes\""}), "/with \"quotes\"");
}

}  // namespace
}  // namespace tavro::platform
