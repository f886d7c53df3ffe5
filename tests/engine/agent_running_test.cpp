// Refusing to change files that another process holds open.
#include "engine/agent_running.h"

#include <gtest/gtest.h>

#include "support/held_child.h"
#include "support/temp_dir.h"

namespace tavro::engine {
namespace {

using testing::HeldChild;
using testing::TempDir;

// The check with no agent that forbids anything.
std::string check(const std::filesystem::path& home, const std::vector<std::filesystem::path>& targets) {
  auto status = check_agent_not_running({}, home, targets);
  return status ? "ok" : status.error();
}

TEST(AgentRunning, ATargetHeldOpenByAnotherProcessStopsTheChange) {
  TempDir tmp;
  testing::write_file(tmp / "state.sqlite", "db");
  const std::vector<std::filesystem::path> targets{tmp / "absent.json", tmp / "state.sqlite"};
  EXPECT_EQ(check(tmp.path(), targets), "ok");
  const auto holder =
      HeldChild::shell("exec 3<\"$1\" && echo open && exec sleep 600", {(tmp / "state.sqlite").string()});
  EXPECT_EQ(check(tmp.path(), targets), "agent_running: Target data files are open; close the owning app and retry");
}

}  // namespace
}  // namespace tavro::engine
