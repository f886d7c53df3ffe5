// Working through a big file's bytes on more threads than one: each block goes
// to a consumer on a helper thread (a lane) while the calling thread goes on
// with it, so two SHA-256 streams (or a stream and a scan, or a stream and a
// copy) over one file take about the time of one. Two blocks are held in
// memory, whatever the file's size.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
  // Returns once every byte fed was hashed.
  void wait();
  std::string hex_digest();  // finishes the hash

 private:
  Sha256 hash_;
  std::optional<BlockLane> lane_;
};

// Reads a file to its end block by block: blocks of kPairedReadBlockBytes for a
// big file, read into two buffers in turn, so that a block keeps its bytes
// until the block after the next is read and a consumer may hand each block to
// its lanes and go on; blocks of kHashChunkBytes into one buffer otherwise.
// Made before the lanes its blocks go to, so that they are done with its
// buffers before it goes.
class BlockReader {
 public:
  // Each buffer has `slack` readable bytes after the block (not the file's).
  explicit BlockReader(bool big, std::size_t slack = 0);

  // Hands each block to `consume` in order. The first error (of reading,
  // answered as "read_failed: ...", or of `consume`) ends the read.
  Status read_all(platform::File& file, const CheckedBlockConsumer& consume);

 private:
  bool big_;
  std::size_t block_bytes_;
  std::vector<char> buffers_[2];
};

}  // namespace tavro::engine
