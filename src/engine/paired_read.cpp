#include "engine/paired_read.h"

#include <vector>

#include "core/local_error.h"

namespace tavro::engine {

BlockLane::BlockLane(BlockConsumer consume) : consume_(std::move(consume)), thread_([this] { run(); }) {}

BlockLane::~BlockLane() {
  wait();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BlockLane::hand(std::string_view block) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !block_; });
    block_ = block;
  }
  changed_.notify_all();
}

void BlockLane::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !block_; });
}

void BlockLane::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return block_ || stopping_; });
    if (!block_) return;
    const std::string_view block = *block_;
    lock.unlock();
    consume_(block);
    lock.lock();
    block_.reset();
    changed_.notify_all();
  }
}

StreamSha256::StreamSha256(bool in_background) {
  if (in_background) lane_.emplace([this](std::string_view block) { hash_.update(block); });
}

void StreamSha256::update(std::string_view bytes) {
  if (bytes.empty()) return;
  if (lane_) {
    lane_->hand(bytes);
  } else {
    hash_.update(bytes);
  }
}

std::string StreamSha256::hex_digest() {
  if (lane_) lane_->wait();
  return hash_.hex_digest();
}

Status read_paired(platform::File& file, const BlockConsumer& helper, const CheckedBlockConsumer& caller,
                   std::size_t block_bytes) {
  // While the helper takes one buffer the next block is read into the other.
  std::vector<char> buffers[2] = {std::vector<char>(block_bytes), std::vector<char>(block_bytes)};
  BlockLane lane(helper);
  for (int current = 0;; current ^= 1) {
    auto got = file.read_full(buffers[current].data(), block_bytes);
    if (!got) return fail(with_io_error_context("read_failed", got.error()));
    if (*got == 0) return {};
    const std::string_view block(buffers[current].data(), *got);
    lane.hand(block);
    TAVRO_TRY(caller(block));
    if (*got < block_bytes) return {};
  }
}

}  // namespace tavro::engine
