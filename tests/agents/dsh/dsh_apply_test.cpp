// The apply of a DeepSeek Harness plan through the program's agent steps: its
// lock files are held while it writes and its home-level patch is checked first;
// plans of other agents take no such locks.
#include <gtest/gtest.h>

#include "agents/dsh/dsh_locks.h"
#include "agents/program_agent_steps.h"
#include "engine/plan_store.h"
#include "support/apply_fixture.h"
#include "support/temp_dir.h"

namespace tavro::agents::dsh {
namespace {

class DshApplyTest : public ::testing::Test {
 protected:
  DshApplyTest() { fixture_.steps = &steps_; }

  testing::ApplyFixture fixture_;
  ProgramAgentSteps steps_{"https://gateway.test", "ai.tavro.connect"};
};

std::string error_of(const Result<Json>& result) { return result ? "ok: " + result->dump() : result.error(); }

// The program's agent steps, recording what the apply asks of the agent's locks
// and of its home check.
class RecordingSteps final : public engine::AgentSteps {
 public:
  std::vector<std::filesystem::path> apply_lock_targets(const engine::ConnectionPlan& plan) const override {
    return program.apply_lock_targets(plan);
  }

  mutable std::vector<std::filesystem::path> locked;
  mutable std::vector<std::string> calls;
  mutable int held = 0;
  std::optional<std::string> check_error;
  ProgramAgentSteps program{"https://gateway.test", "ai.tavro.connect"};

  Result<std::unique_ptr<engine::HeldAgentLocks>> lock_targets(
      const std::optional<std::string>& agent, std::span<const std::filesystem::path> targets) const override {
    calls.push_back("lock " + agent.value_or("-"));
    locked.assign(targets.begin(), targets.end());
    struct Held final : engine::HeldAgentLocks {
      explicit Held(int& count) : count(count) { ++count; }
      ~Held() override { --count; }
      int& count;
    };
    return std::unique_ptr<engine::HeldAgentLocks>(std::make_unique<Held>(held));
  }
  Status check_home_before_apply(const std::optional<std::string>& agent,
                                 const std::filesystem::path& home) const override {
    calls.push_back("check " + agent.value_or("-") + " " + home.filename().string());
    if (check_error) return fail(*check_error);
    return {};
  }
};

TEST(ApplyPlan, DeepseekHarnessPlansAreWrittenUnderItsOwnFileLocks) {
  testing::ApplyFixture f;
  RecordingSteps steps;
  f.steps = &steps;
  auto plan = f.make_plan({f.whole("profiles/web/cordis.patch.yml", "a: 1\n", "a: 2\n"),
                           f.whole(".credentials.yaml", std::nullopt, "version: 1\n")},
                          {}, "deepseek-harness");
  plan.related_files.push_back({f.at("profiles/desktop/cordis.patch.yml"), std::nullopt});
  const auto id = plan.plan_id;
  ASSERT_TRUE(engine::register_plan(f.engine, std::move(plan)));
  std::vector<int> held_at_writes;
  f.engine.seams.at_step = [&](std::string_view step) -> Status {
    if (step.ends_with("replacing")) held_at_writes.push_back(steps.held);
    return {};
  };
  ASSERT_TRUE(f.apply(id));
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"lock deepseek-harness", "check deepseek-harness home"}));
  EXPECT_EQ(steps.locked,
            (std::vector<std::filesystem::path>{f.at("profiles/web/cordis.patch.yml"), f.at(".credentials.yaml"),
                                                f.at("cordis.patch.yml"), f.at("profiles/desktop/cordis.patch.yml")}));
  EXPECT_EQ(held_at_writes, (std::vector<int>{1, 1}));
  EXPECT_EQ(steps.held, 0);
}

TEST(ApplyPlan, ARefusedDeepseekHomePatchStopsTheApplyBeforeTheBackup) {
  testing::ApplyFixture f;
  RecordingSteps steps;
  steps.check_error = "dsh_config_conflict: The home-level cordis.patch.yml overrides llm-pi-ai";
  f.steps = &steps;
  const auto id =
      f.register_plan({f.whole("profiles/web/cordis.patch.yml", "a: 1\n", "a: 2\n")}, {}, "deepseek-harness");
  EXPECT_EQ(error_of(f.apply(id)), *steps.check_error);
  EXPECT_EQ(f.backups().size(), 0u);
  EXPECT_EQ(steps.held, 0);
}

TEST(ApplyPlan, OtherAgentsTakeNoAgentLocks) {
  testing::ApplyFixture f;
  RecordingSteps steps;
  f.steps = &steps;
  ASSERT_TRUE(f.apply(f.register_plan({f.whole("a.toml", "a", "b")}, {}, "claude-cli")));
  EXPECT_TRUE(steps.calls.empty());
}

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
  const std::string plan = fixture_.register_plan(
      {fixture_.whole("profiles/web/cordis.patch.yml", std::string("[]\n"), "- id: x\n")}, {}, "deepseek-harness");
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
