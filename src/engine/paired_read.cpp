/*
 * Reads a file in blocks and can pass them to a helper thread through a one-block slot. BlockLane
 * guards that slot with one mutex and one condition variable, StreamSha256 hashes through a lane
 * or directly, and BlockReader alternates its buffers so a block in the slot is not overwritten.
 */
#include "engine/paired_read.h"

#include <vector>

#include "core/local_error.h"
#include "engine/file_hash.h"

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
    // The slot empties after the consumer is done, so returning from here also frees the previous
    // block's buffer.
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
    // Consuming runs unlocked, but block_ stays set until it ends; clearing it earlier would let
    // wait() return too soon.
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

void StreamSha256::wait() {
  if (lane_) lane_->wait();
}

std::string StreamSha256::hex_digest() {
  // The lane's thread may still be updating hash_, so it must finish first.
  wait();
  return hash_.hex_digest();
}

BlockReader::BlockReader(bool big, std::size_t slack)
    : big_(big),
      block_bytes_(big ? kPairedReadBlockBytes : kHashChunkBytes),
      buffers_{std::vector<char>(block_bytes_ + slack), std::vector<char>(big ? block_bytes_ + slack : 0)} {}

Status BlockReader::read_all(platform::File& file, const CheckedBlockConsumer& consume) {
  for (int current = 0;; current = big_ ? current ^ 1 : 0) {
    auto got = file.read_full(buffers_[current].data(), block_bytes_);
    if (!got) return fail(with_io_error_context("read_failed", got.error()));
    if (*got == 0) return {};
    TAVRO_TRY(consume(std::string_view(buffers_[current].data(), *got)));
    // A short block marks the end. A file of exactly two blocks ends at the empty third read
    // instead.
    if (*got < block_bytes_) return {};
  }
}

}  // namespace tavro::engine
