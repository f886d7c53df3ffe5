#include "engine/change_engine.h"

#include <chrono>

namespace tavro::engine {
namespace {

// The steady clock behind the Clock interface: its instants only mean something
// against each other, which is all a plan's age needs.
class MonotonicClock final : public Clock {
 public:
  time_point now() const override {
    return time_point{
        std::chrono::duration_cast<time_point::duration>(std::chrono::steady_clock::now().time_since_epoch())};
  }
};

}  // namespace

const ConnectionPlan* PlanTable::find(std::string_view plan_id) const {
  const auto it = plans_.find(plan_id);
  return it == plans_.end() ? nullptr : &it->second;
}

bool PlanTable::remove(std::string_view plan_id) {
  const auto it = plans_.find(plan_id);
  if (it == plans_.end()) return false;
  plans_.erase(it);
  return true;
}

void PlanTable::insert(ConnectionPlan plan) {
  std::string id = plan.plan_id;
  plans_.insert_or_assign(std::move(id), std::move(plan));
}

void PlanTable::prune_expired(Clock::time_point now) {
  std::erase_if(plans_, [now](const auto& entry) {
    return std::chrono::floor<std::chrono::seconds>(plan_age(entry.second, now)) >= kPlanLifetime;
  });
}

ChangeEngine& process_change_engine() {
  static const MonotonicClock clock;
  static ChangeEngine engine(clock);
  return engine;
}

}  // namespace tavro::engine
