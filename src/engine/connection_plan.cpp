#include "engine/connection_plan.h"

#include <algorithm>

namespace tavro::engine {

Clock::time_point::duration plan_age(const ConnectionPlan& plan, Clock::time_point now) {
  return std::max(now - plan.created_at, Clock::time_point::duration::zero());
}

}  // namespace tavro::engine
