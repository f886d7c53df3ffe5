/*
 * Exercises the gate that lets readers overlap while a writer waits for them to leave, and the
 * download slot that can only be tried. Permits and guards are movable and may end on another
 * thread than the one that took them. The tests use the gate's count of waiters to fix the order
 * in which threads queue.
 */
#include "shell/activity_gate.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "shell/pending_download.h"

namespace tavro::shell {
namespace {

using namespace std::chrono_literals;

// Polls a condition that another thread makes true; fails the test after a while.
template <class F>
void eventually(F condition) {
  for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(1ms);
  // Evaluated once more after the loop, so a condition that came true during the last sleep still
  // passes.
  ASSERT_TRUE(condition());
}

TEST(ActivityGate, ReadersShareTheGate) {
  auto gate = ActivityGate::create();
  auto a = gate->read();
  auto b = gate->read();
  EXPECT_TRUE(gate->try_read().has_value());
}

TEST(ActivityGate, AWaitingWriterHoldsBackLaterReaders) {
  auto gate = ActivityGate::create();
  auto reader = gate->read();

  std::atomic<bool> writer_in{false}, late_reader_in{false};
  std::thread writer([&] {
    auto permit = gate->write();
    writer_in = true;
    // Holding the gate for a while gives a wrongly admitted reader time to show itself.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(late_reader_in.load());  // the later reader waits behind the writer
  });
  // The writer must be queued before the late reader starts; otherwise that reader could simply
  // share the gate with the first one.
  eventually([&] { return gate->waiting() == 1; });

  std::thread late_reader([&] {
    auto permit = gate->read();
    late_reader_in = true;
    EXPECT_TRUE(writer_in.load());
  });
  eventually([&] { return gate->waiting() == 2; });
  // Only a reader holds the gate, yet the try is refused because a writer is queued.
  EXPECT_FALSE(gate->try_read().has_value());
  EXPECT_FALSE(writer_in.load());

  reader.release();
  writer.join();
  late_reader.join();
  EXPECT_TRUE(late_reader_in.load());
}

TEST(ActivityGate, APermitMovedIntoAJobIsReleasedWhenTheJobEndsOnItsThread) {
  auto gate = ActivityGate::create();
  auto permit = gate->read();
  std::promise<void> may_finish;
  auto finish = may_finish.get_future().share();
  std::thread::id job_thread;
  std::thread job([&, permit = std::move(permit)]() mutable {
    job_thread = std::this_thread::get_id();
    finish.wait();
    permit.release();
  });

  auto writer = std::async(std::launch::async, [&] { return gate->write(); });
  EXPECT_EQ(writer.wait_for(30ms), std::future_status::timeout);  // the job still holds its permit
  may_finish.set_value();
  job.join();
  EXPECT_NE(job_thread, std::this_thread::get_id());
  EXPECT_EQ(writer.wait_for(5s), std::future_status::ready);
}

TEST(PendingDownload, IsOnlyEverTriedAndReleasedOnAnyThread) {
  PendingDownload pending;
  auto first = pending.try_lock();
  ASSERT_TRUE(first.has_value());
  (*first)->emplace(
      DownloadedUpdate{"1.2.0", "sig", "bytes", "https://tavro.ai/downloads/connect/windows/1.2.0/t-setup.exe"});
  EXPECT_FALSE(pending.try_lock().has_value());  // held: answered at once, never waited for

  // The guard now belongs to the thread's closure and is gone once the thread is joined. The
  // stored update must outlive it.
  std::thread other([guard = std::move(*first)]() mutable { (void)guard; });
  other.join();

  auto again = pending.try_lock();
  ASSERT_TRUE(again.has_value());
  ASSERT_TRUE((*again)->has_value());
  EXPECT_EQ((**again)->version, "1.2.0");
}

}  // namespace
}  // namespace tavro::shell
