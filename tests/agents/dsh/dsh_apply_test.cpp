// The apply of a DeepSeek Harness plan through the program's agent steps: its
// lock files are held while it writes and its home-level patch is checked first.
#include <gtest/gtest.h>

#include "agents/agent_restore_steps.h"
#include "agents/dsh/dsh_locks.h"
#include "support/apply_fixture.h"
#include "support/temp_dir.h"

namespace tavro::agents::dsh {
namespace {

class DshApplyTest : public ::testing::Test {
 protected:
  DshApplyTest() { fixture_.steps = &steps_; }

  testing::ApplyFixture fixture_;
  ProgramAgentRestoreSteps steps_{"https://gateway.test", "ai.tavro.connect"};
};

TEST_F(DshApplyTest, AHomeLevelPatchThatOverridesTheConnectionStopsTheApplyBeforeAnyWrite) {
  testing::write_file(fixture_.at("cordis.patch.yml"), "- id: credentials\n  disabled: true\n");
  const std::string plan = fixture_.register_plan(
      {fixture_.whole("profiles/web/cordis.patch.yml", std::string("[]\n"), "- id: credentials\n")}, {},
      "deepseek-harness");
  auto answer = fixture_.apply(plan);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "dsh_config_conflict: The home-level patch disables the native credential store");
  EXPECT_EQ(testing::read_file(fixture_.at("profiles/web/cordis.patch.yml")), "[]\n");
  EXPECT_TRUE(fixture_.backups().empty());
  EXPECT_FALSE(std::filesystem::exists(dsh::dsh_lock_file_path(fixture_.at("profiles/web/cordis.patch.yml"))));
}

TEST_F(DshApplyTest, AnExistingLockFileIsBusyAndTheLocksGoAwayAfterAnApply) {
  const auto target = fixture_.at("profiles/web/cordis.patch.yml");
  const std::string plan =
      fixture_.register_plan({fixture_.whole("profiles/web/cordis.patch.yml", std::string("[]\n"), "- id: x\n")}, {},
                             "deepseek-harness");
  testing::write_file(dsh::dsh_lock_file_path(target), "4242");
  auto busy = fixture_.apply(plan);
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error().rfind("operation_busy:", 0), 0u) << busy.error();
  EXPECT_EQ(testing::read_file(target), "[]\n");

  std::filesystem::remove(dsh::dsh_lock_file_path(target));
  auto applied = fixture_.apply(plan);
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(testing::read_file(target), "- id: x\n");
  EXPECT_FALSE(std::filesystem::exists(dsh::dsh_lock_file_path(target)));
}

}  // namespace
}  // namespace tavro::agents::dsh
