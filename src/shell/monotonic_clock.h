// The steady clock behind the Clock interface, for measuring spans: its readings
// never go back when the wall clock is set, and only differences between them
// mean anything.
#pragma once

#include <chrono>

#include "core/clock.h"

namespace tavro::shell {

class MonotonicClock final : public Clock {
 public:
  time_point now() const override {
    return time_point(
        std::chrono::duration_cast<time_point::duration>(std::chrono::steady_clock::now().time_since_epoch()));
  }
  static const MonotonicClock& instance() {
    static const MonotonicClock clock;
    return clock;
  }
};

}  // namespace tavro::shell
