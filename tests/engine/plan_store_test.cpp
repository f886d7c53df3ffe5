/*
 * Checks the table of previewed plans inside ChangeEngine, and the locks around it. register_plan
 * drops aged plans, refuses a new one when 32 are left, and answers with the preview as JSON;
 * cancel_plan removes a plan by its id. Both go through BreakableMutex, which answers an error for
 * good once a holder has failed with an exception. Time comes from a ManualClock, so ages are
 * exact and no test waits.
 */
#include "engine/plan_store.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/ids.h"
#include "engine/migration_stats.h"

namespace tavro::engine {
namespace {

using namespace std::chrono_literals;

// The default id is made anew on each call, so plans built without one never replace each other in
// the table.
ConnectionPlan plan_at(Clock::time_point created_at, std::string plan_id = new_uuid_v4()) {
  ConnectionPlan plan;
  plan.plan_id = std::move(plan_id);
  plan.kind = std::string(kConnectionPlanKind);
  plan.home = "/home/user/.codex";
  plan.agent_id = "codex-cli";
  plan.stats = to_json(MigrationStats{});
  plan.created_at = created_at;
  return plan;
}

std::string compact(const Json& value) { return to_compact_json(value).value(); }

class PlanStoreTest : public ::testing::Test {
 protected:
  // Declared before engine, which is built with it.
  ManualClock clock;
  ChangeEngine engine{clock};

  // The guard is a temporary that lives to the end of the expression, so the lock is free again
  // when the method returns. Don't call this or holds() while a test keeps the table locked.
  std::size_t stored() { return (*engine.plan_lock.lock())->size(); }
  bool holds(std::string_view plan_id) { return (*engine.plan_lock.lock())->find(plan_id) != nullptr; }
};

TEST_F(PlanStoreTest, RefusesThe33rdPlanUntilOneIs900WholeSecondsOld) {
  const auto start = clock.now();
  const auto oldest = plan_at(start);
  ASSERT_TRUE(register_plan(engine, oldest));
  // The other 31 plans are one second younger, so only the oldest reaches the limit at start +
  // 900s.
  clock.advance(1s);
  for (int i = 0; i < 31; ++i) ASSERT_TRUE(register_plan(engine, plan_at(clock.now())));
  ASSERT_EQ(stored(), 32u);

  const auto refused = plan_at(clock.now());
  auto answer = register_plan(engine, refused);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "too_many_plans: Close old previews and retry");
  EXPECT_FALSE(holds(refused.plan_id));

  // 899.999 seconds is 899 whole seconds: the oldest plan stays.
  clock.set(start + 900s - 1ms);
  EXPECT_FALSE(register_plan(engine, plan_at(clock.now())));
  EXPECT_TRUE(holds(oldest.plan_id));

  // The oldest plan is now exactly 900 seconds old and the others 899. One leaves and one enters,
  // so the table stays at 32.
  clock.set(start + 900s);
  const auto admitted = plan_at(clock.now());
  ASSERT_TRUE(register_plan(engine, admitted));
  EXPECT_FALSE(holds(oldest.plan_id));
  EXPECT_TRUE(holds(admitted.plan_id));
  EXPECT_EQ(stored(), 32u);
}

TEST_F(PlanStoreTest, AgedPlanStaysUntilTheNextRegistration) {
  const auto plan = plan_at(clock.now());
  ASSERT_TRUE(register_plan(engine, plan));
  // Time alone removes nothing: the plan is far past 900 seconds and is still found until another
  // registration clears it out.
  clock.advance(2h);
  EXPECT_TRUE(holds(plan.plan_id));
  ASSERT_TRUE(register_plan(engine, plan_at(clock.now())));
  EXPECT_FALSE(holds(plan.plan_id));
}

TEST_F(PlanStoreTest, PlanOfTheSameIdIsReplaced) {
  auto first = plan_at(clock.now(), "same");
  first.warnings = {"first"};
  auto second = plan_at(clock.now(), "same");
  second.warnings = {"second"};
  ASSERT_TRUE(register_plan(engine, first));
  ASSERT_TRUE(register_plan(engine, second));
  // The lock is held to the end of the test, so the table is read through this guard and not
  // through stored().
  auto table = engine.plan_lock.lock();
  ASSERT_EQ((*table)->size(), 1u);
  EXPECT_EQ((*table)->find("same")->warnings, std::vector<std::string>{"second"});
}

TEST(PlanAge, IsNeverNegative) {
  const Clock::time_point now{std::chrono::seconds(1000)};
  ConnectionPlan plan;
  // The plain difference would be minus five seconds; the age has to come out as zero.
  plan.created_at = now + 5s;  // taken from another reading of the clock
  EXPECT_EQ(plan_age(plan, now), Clock::time_point::duration::zero());
  plan.created_at = now - 900s;
  EXPECT_EQ(plan_age(plan, now), Clock::time_point::duration(900s));
}

TEST_F(PlanStoreTest, PreviewOfAnEmptyPlanListsItsKeysInOrder) {
  auto plan = plan_at(clock.now(), "0b0c7c4e-3a57-4f0e-9f59-1f3f8a3d2e10");
  // A plan without an agent keeps the key in its preview, with null as the value.
  plan.agent_id.reset();
  plan.warnings = {"Restart the agent", "Second"};
  auto answer = register_plan(engine, plan);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(compact(*answer),
            "{\"agentId\":null,\"changes\":[],\"home\":\"/home/user/.codex\",\"kind\":\"connection\","
            "\"planId\":\"0b0c7c4e-3a57-4f0e-9f59-1f3f8a3d2e10\",\"stats\":{\"candidateSessions\":0,"
            "\"changedFiles\":0,\"scannedFiles\":0,\"skippedFiles\":0,\"sqliteRows\":0},"
            "\"warnings\":[\"Restart the agent\",\"Second\"]}");
}

TEST(PreviewChanges, FileItemsThenDatabaseItems) {
  std::vector<FileChange> files(2);
  files[0].path = "/home/user/.codex/config.toml";
  files[0].content = WholeContent{"new"};
  // This file has a hash and text from before and is shown as "update". The second one has
  // neither, so it is shown as "create" with an empty "before".
  files[0].before_hash = std::string(64, 'a');
  files[0].before = "old text";
  files[0].after = "new text";
  // The literal is split because the 'e' of "ew" would otherwise be read as one more digit of the
  // hex escape. In the preview the byte 0xFF turns into U+FFFD.
  files[1].path =
      "/home/user/.codex/n\xFF"
      "ew.json";  // no UTF-8 form
  files[1].content = PatchedContent{{ContentPatch{0, 3, "abc"}}};
  files[1].after = "{}";
  std::vector<DatabaseChange> databases(1);
  databases[0].path = "/home/user/.codex/state_5.sqlite";
  // The row count becomes the "before" text, "12 provider rows".
  databases[0].rows = 12;

  EXPECT_EQ(compact(preview_changes(files, databases)),
            "[{\"after\":\"new text\",\"before\":\"old "
            "text\",\"kind\":\"update\",\"path\":\"/home/user/.codex/config.toml\"},"
            "{\"after\":\"{}\",\"before\":\"\",\"kind\":\"create\",\"path\":\"/home/user/.codex/n\xEF\xBF\xBD"
            "ew.json\"},"
            "{\"after\":\"model_provider \xE2\x86\x92 openai\",\"before\":\"12 provider rows\",\"kind\":\"database\","
            "\"path\":\"/home/user/.codex/state_5.sqlite\"}]");
}

TEST_F(PlanStoreTest, PreviewCarriesAgentStatsAndKindAsTheyAre) {
  auto plan = plan_at(clock.now());
  plan.kind = std::string(kHistoryPlanKind);
  plan.agent_id = "codex-desktop";
  // Five different numbers, so two counters that changed places would show.
  plan.stats = to_json(MigrationStats{
      .scanned_files = 7, .candidate_sessions = 3, .changed_files = 5, .sqlite_rows = 12, .skipped_files = 2});
  auto answer = register_plan(engine, plan);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["agentId"], "codex-desktop");
  EXPECT_EQ((*answer)["kind"], "history");
  EXPECT_EQ(compact((*answer)["stats"]),
            "{\"candidateSessions\":3,\"changedFiles\":5,\"scannedFiles\":7,\"skippedFiles\":2,\"sqliteRows\":12}");
}

TEST_F(PlanStoreTest, CancelAnswersWhetherAPlanWasRemoved) {
  const auto plan = plan_at(clock.now());
  ASSERT_TRUE(register_plan(engine, plan));
  auto first = cancel_plan(engine, plan.plan_id);
  auto second = cancel_plan(engine, plan.plan_id);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(compact(*first), "{\"cancelled\":true,\"planId\":\"" + plan.plan_id + "\"}");
  EXPECT_EQ(compact(*second), "{\"cancelled\":false,\"planId\":\"" + plan.plan_id + "\"}");
  // The id is used as given, blanks and all.
  EXPECT_EQ(compact(*cancel_plan(engine, " never ")), "{\"cancelled\":false,\"planId\":\" never \"}");
}

TEST_F(PlanStoreTest, CancelLeavesStoredApplyResults) {
  (*engine.result_lock.lock())->emplace("applied", Json{{"backupId", "b"}});
  // The id exists only among the apply results. Cancel must neither count it as a plan nor remove
  // it there.
  EXPECT_EQ((*cancel_plan(engine, "applied"))["cancelled"], false);
  EXPECT_EQ((*engine.result_lock.lock())->count("applied"), 1u);
}

TEST_F(PlanStoreTest, CancelRemovesAPlanEvenPastItsAge) {
  const auto plan = plan_at(clock.now());
  ASSERT_TRUE(register_plan(engine, plan));
  // Past the 900 seconds, but cancel does not look at the age.
  clock.advance(1h);
  EXPECT_EQ((*cancel_plan(engine, plan.plan_id))["cancelled"], true);
}

// A holder that fails while holding the lock: the exception leaves the guarded
// section on another thread.
template <class T>
void fail_while_holding(BreakableMutex<T>& mutex) {
  // The exception is caught inside the thread, since one that left the thread function would end
  // the program. By then it has already unwound the guard, which is what breaks the mutex. The
  // join makes sure of that before the caller goes on.
  std::thread([&mutex] {
    try {
      auto guard = mutex.lock();
      ASSERT_TRUE(guard);
      throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
  }).join();
}

TEST_F(PlanStoreTest, BrokenPlanLockAnswersItsErrorForGood) {
  fail_while_holding(engine.plan_lock);
  // The second round shows that the first error did not mend the lock.
  for (int i = 0; i < 2; ++i) {
    auto registered = register_plan(engine, plan_at(clock.now()));
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error(), "internal_error: Plan lock");
    auto cancelled = cancel_plan(engine, "any");
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "internal_error: Plan lock");
  }
  // The cancel gave the write lock back.
  EXPECT_TRUE(engine.write_lock.lock());
}

TEST_F(PlanStoreTest, BrokenWriteLockStopsCancelButNotRegistration) {
  // Cancel needs the write lock as well as the plan lock, while registration needs only the plan
  // lock and goes on working.
  fail_while_holding(engine.write_lock);
  auto cancelled = cancel_plan(engine, "any");
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "internal_error: Write lock");
  EXPECT_TRUE(register_plan(engine, plan_at(clock.now())));
}

TEST(BreakableMutex, HolderThatReturnsNormallyLeavesItWhole) {
  BreakableMutex<int> mutex("internal_error: Result lock", 1);
  {
    auto guard = mutex.lock();
    ASSERT_TRUE(guard);
    **guard = 2;
  }
  // An exception caught inside the guarded section is no failure of the holder.
  {
    // The handler ends before the guard is destroyed, so the guard is released normally and the
    // mutex stays whole.
    auto guard = mutex.lock();
    try {
      throw std::runtime_error("recovered");
    } catch (const std::runtime_error&) {
    }
  }
  auto guard = mutex.lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, 2);
  EXPECT_FALSE(mutex.broken());
}

TEST(BreakableMutex, FailedHolderBreaksItForEveryLaterUser) {
  BreakableMutex<int> mutex("internal_error: Result lock");
  fail_while_holding(mutex);
  EXPECT_TRUE(mutex.broken());
  for (int i = 0; i < 2; ++i) {
    auto guard = mutex.lock();
    ASSERT_FALSE(guard);
    EXPECT_EQ(guard.error(), "internal_error: Result lock");
  }
}

TEST(ChangeEngine, ProcessWideEngineIsOneAndStartsEmpty) {
  ChangeEngine& engine = process_change_engine();
  EXPECT_EQ(&engine, &process_change_engine());
  // This engine is shared by the whole process, so a test that left a plan in it would make this
  // check fail.
  EXPECT_EQ((*engine.plan_lock.lock())->size(), 0u);
  // Its clock is monotonic: a later reading is never earlier.
  const auto first = engine.clock.now();
  EXPECT_LE(first, engine.clock.now());
}

TEST(MigrationStatsJson, ZeroFormListsFiveCountersInByteOrder) {
  EXPECT_EQ(compact(to_json(MigrationStats{})),
            "{\"candidateSessions\":0,\"changedFiles\":0,\"scannedFiles\":0,\"skippedFiles\":0,\"sqliteRows\":0}");
}

}  // namespace
}  // namespace tavro::engine
