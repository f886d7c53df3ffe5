// Codex must not run while its default data directory is changed: asked about
// only for that directory, with a real process named codex.
#include "agents/codex/codex_running.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/held_child.h"
#include "support/temp_dir.h"

namespace tavro::agents::codex {
namespace {

using testing::HeldChild;
using testing::TempDir;

// A probe whose Codex answers are fixed; counts how often Codex was asked.
struct FixedProbe {
  std::optional<std::filesystem::path> codex_home;
  std::optional<std::uint32_t> count;
  int asked = 0;
  CodexRunningProbe probe() {
    return CodexRunningProbe{[this] { return codex_home; },
                             [this] {
                               ++asked;
                               return count;
                             }};
  }
};

std::string check(const CodexRunningProbe& probe, const std::filesystem::path& home,
                  const std::vector<std::filesystem::path>& targets = {}) {
  auto status = engine::check_agent_not_running(codex_running_check(probe), home, targets);
  return status ? "ok" : status.error();
}

TEST(AgentRunning, CodexIsAskedAboutOnlyForItsDefaultDirectory) {
  FixedProbe fixed{std::filesystem::path("/home/u/.codex"), 0};
  EXPECT_EQ(check(fixed.probe(), "/home/u/.codex/"), "ok");
  EXPECT_EQ(fixed.asked, 1);
  EXPECT_EQ(check(fixed.probe(), "/home/u/other"), "ok");
  EXPECT_EQ(check(fixed.probe(), "/home/U/.codex"), "ok");
  EXPECT_EQ(fixed.asked, 1);

  struct Case {
    std::optional<std::uint32_t> count;
    std::string answer;
  } cases[] = {
      {0, "ok"},
      {2, "agent_running: Close Codex before changing its default data directory"},
      {std::nullopt, "process_check_failed: Unable to verify Codex processes"},
  };
  for (const auto& c : cases) {
    fixed.count = c.count;
    EXPECT_EQ(check(fixed.probe(), "/home/u/.codex"), c.answer);
  }
  FixedProbe no_user_home{std::nullopt, 5};
  EXPECT_EQ(check(no_user_home.probe(), "/home/u/.codex"), "ok");
  EXPECT_EQ(no_user_home.asked, 0);
}

TEST(AgentRunning, ARunningCodexProcessIsCounted) {
  TempDir tmp;
  // A process whose program is named codex: sleep started under that name.
  std::filesystem::create_symlink("/bin/sleep", tmp / "codex");
  const auto codex = HeldChild::shell("echo started && exec \"$1\" 600", {(tmp / "codex").string()});
  // The shell has said it started; its exec under the new name may still be on its way.
  auto count = count_codex_processes();
  for (int i = 0; i < 200 && count && *count == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = count_codex_processes();
  }
  ASSERT_TRUE(count);
  EXPECT_GE(*count, 1u);
  const auto probe = system_codex_running_probe([&] { return std::optional<std::filesystem::path>(tmp.path()); });
  EXPECT_EQ(check(probe, tmp.path()), "agent_running: Close Codex before changing its default data directory");
}

}  // namespace
}  // namespace tavro::agents::codex
