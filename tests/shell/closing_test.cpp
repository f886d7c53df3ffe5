#include "shell/closing.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace tavro::shell {
namespace {

using namespace std::chrono_literals;

TEST(Closing, RunningOperationsFinishFirstAndNothingStartsAfterwards) {
  auto gate = ActivityGate::create();
  auto running = std::make_unique<ActivityGate::Permit>(gate->read());
  std::thread finisher([&running] {
    std::this_thread::sleep_for(100ms);
    running.reset();  // the apply that was running when the window closed ends
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(let_running_operations_finish(gate, 10s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
  finisher.join();
  // A local operation asked for from now on never starts.
  auto later = std::async(std::launch::async, [&gate] { return gate->try_read().has_value(); });
  EXPECT_FALSE(later.get());
}

TEST(Closing, AnOperationThatDoesNotEndIsWaitedForOnlyUpToTheBound) {
  auto gate = ActivityGate::create();
  const ActivityGate::Permit hanging = gate->read();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(let_running_operations_finish(gate, 200ms));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace tavro::shell
