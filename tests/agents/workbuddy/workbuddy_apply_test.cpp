// The apply of a WorkBuddy plan through the program's agent steps: the exact new
// models.json is kept beside the backup's copies for the restore.
#include <sys/stat.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "agents/program_agent_steps.h"
#include "support/apply_fixture.h"
#include "support/temp_dir.h"

namespace tavro::agents::workbuddy {
namespace {

using testing::ApplyFixture;
using testing::read_file;

using testing::permissions_of;

TEST(ApplyPlan, KeepsTheAppliedWorkbuddyModelsBesideTheCopies) {
  for (const std::string agent : {"workbuddy", "claude-cli"}) {
    ApplyFixture f;
    const ProgramAgentSteps steps("https://gateway.test", "ai.tavro.connect");
    f.steps = &steps;
    const auto id = f.register_plan(
        {f.whole("models.json", "[]", "[\n  \"m\"\n]\n"), f.whole("other.json", "{}", "[]")}, {}, agent);
    auto applied = f.apply(id);
    ASSERT_TRUE(applied) << applied.error();
    const auto snapshot = f.backups().front() / "workbuddy-applied.json";
    if (agent == "workbuddy") {
      EXPECT_EQ(read_file(snapshot), "[\n  \"m\"\n]\n");
      EXPECT_EQ(permissions_of(snapshot), 0600u);
    } else {
      EXPECT_FALSE(std::filesystem::exists(snapshot));
    }
  }
}

}  // namespace
}  // namespace tavro::agents::workbuddy
