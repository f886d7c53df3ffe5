// Working through a big file's bytes on two threads at once: each block goes to
// one consumer on a helper thread while the calling thread goes on with it, so
// two SHA-256 streams (or a stream and a scan, or a stream and a copy) over one
// file take about the time of one. Two blocks are held in memory, whatever the
// file's size.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/ids.h"
#include "core/result.h"
#include "platform/files.h"

namespace tavro::engine {

inline constexpr std::size_t kPairedReadBlockBytes = 1024 * 1024;
// Files from this size on are worth a second thread.
inline constexpr std::uint64_t kPairedFileBytes = 8 * 1024 * 1024;

// Takes every block in order.
using BlockConsumer = std::function<void(std::string_view block)>;
// The same, and may end the work with an error.
using CheckedBlockConsumer = std::function<Status(std::string_view block)>;

// A consumer on a thread of its own. A block handed over must keep its bytes
// until the next hand() or wait() returns: callers alternate between two buffers.
class BlockLane {
 public:
  explicit BlockLane(BlockConsumer consume);
  ~BlockLane();  // after the last block was taken
  BlockLane(const BlockLane&) = delete;
  BlockLane& operator=(const BlockLane&) = delete;

  // Hands the block over once the block before it was taken.
  void hand(std::string_view block);
  // Returns once every block handed over was taken.
  void wait();

 private:
  void run();

  BlockConsumer consume_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string_view> block_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

// A SHA-256 of bytes fed in order: on a thread of its own when `in_background`
// (and then under BlockLane's rule for the bytes fed), else at once.
class StreamSha256 {
 public:
  explicit StreamSha256(bool in_background);
  void update(std::string_view bytes);
  std::string hex_digest();  // finishes the hash

 private:
  Sha256 hash_;
  std::optional<BlockLane> lane_;
};

// Reads `file` from its current position to its end in blocks of `block_bytes`:
// `helper` takes each block on a thread of its own while `caller` takes it on
// this one. The first error (of reading, answered as "read_failed: ...", or of
// `caller`) ends the read; the helper has taken every block it was given when
// this answers.
Status read_paired(platform::File& file, const BlockConsumer& helper, const CheckedBlockConsumer& caller,
                   std::size_t block_bytes = kPairedReadBlockBytes);

}  // namespace tavro::engine
