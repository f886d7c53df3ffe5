// The change engine's process-wide state: the plans waiting for their apply, the
// answers of finished applies, the three mutexes that serialise the engine, and
// the monotonic clock that ages plans.
//
// Lock order, for every operation that takes more than one: write_lock, then
// result_lock alone and briefly, then plan_lock, then the home locks between
// processes, and result_lock again only nested inside plan_lock.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "core/breakable_mutex.h"
#include "core/clock.h"
#include "core/json.h"
#include "engine/apply_seams.h"
#include "engine/connection_plan.h"

namespace tavro::engine {

// Plans by plan id (compared as exact text), at most kCapacity of them.
class PlanTable {
 public:
  static constexpr std::size_t kCapacity = 32;

  const ConnectionPlan* find(std::string_view plan_id) const;
  // True when a plan of that id was there.
  bool remove(std::string_view plan_id);
  // A plan already stored under the same id is dropped.
  void insert(ConnectionPlan plan);
  // Drops every plan of kPlanLifetime or more whole seconds at `now`.
  void prune_expired(Clock::time_point now);
  std::size_t size() const { return plans_.size(); }

 private:
  std::map<std::string, ConnectionPlan, std::less<>> plans_;
};

// The answers of finished applies by plan id; never pruned.
using ApplyResultCache = std::map<std::string, Json, std::less<>>;

struct ChangeEngine {
  // `clock` must be monotonic in the running program; tests pass a ManualClock.
  explicit ChangeEngine(const Clock& clock) : clock(clock) {}

  const Clock& clock;
  // Held for the whole of every apply, cancel, restore and disconnect.
  BreakableMutex<> write_lock{"internal_error: Write lock"};
  BreakableMutex<PlanTable> plan_lock{"internal_error: Plan lock"};
  BreakableMutex<ApplyResultCache> result_lock{"internal_error: Result lock"};
  // Empty in the running program; tests stop or fail applies here.
  ApplySeams seams;
};

// The one engine of the running program, created empty on first use, on the
// steady clock.
ChangeEngine& process_change_engine();

}  // namespace tavro::engine
