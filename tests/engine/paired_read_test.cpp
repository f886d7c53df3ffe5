/*
 * Checks that BlockReader hands a file to its consumer in order and without gaps, in blocks whose
 * size depends on the reader's first argument, and that an error returned by the consumer ends the
 * read.
 */
#include "engine/paired_read.h"

#include <gtest/gtest.h>

#include "core/ids.h"
#include "engine/file_hash.h"
#include "support/temp_dir.h"

namespace tavro::engine {
namespace {

using testing::TempDir;
using testing::write_file;

// The letters step by 7 and shift once more every 4096 bytes, so misplaced stretches are noticed:
// index 0 gives 'a', index 1 gives 'h', and index 4096 gives 28673 % 26 = 21, which is 'v'.
std::string bytes_of(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return bytes;
}

// Every block comes in order, and a hash fed in the background sees what one
// fed at once sees.
TEST(BlockReader, EveryBlockComesInOrderToTheCallerAndItsLane) {
  // The block count is the size divided by the block size, rounded up: an empty file gives no
  // call, and one byte over a full block gives a second call.
  struct Case {
    std::size_t size;
    bool big;
    std::size_t blocks;
  } cases[] = {
      {0, false, 0},
      {1, false, 1},
      {kHashChunkBytes - 1, false, 1},
      {kHashChunkBytes, false, 1},
      {kHashChunkBytes + 1, false, 2},
      {3 * kPairedReadBlockBytes, true, 3},
      {3 * kPairedReadBlockBytes + 5, true, 4},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const std::string content = bytes_of(c.size);
    write_file(tmp / "f", content);
    auto file = platform::open_regular_file(tmp / "f");
    ASSERT_TRUE(file);
    BlockReader reader(c.big, 16);
    StreamSha256 in_lane(c.big);
    std::string seen;
    std::size_t blocks = 0;
    const Status read = reader.read_all(*file, [&](std::string_view block) -> Status {
      in_lane.update(block);
      seen += block;
      ++blocks;
      return {};
    });
    ASSERT_TRUE(read) << read.error();
    // Compared inside EXPECT_TRUE so that a failure does not print the whole content.
    EXPECT_TRUE(seen == content) << c.size;
    EXPECT_EQ(blocks, c.blocks) << c.size;
    EXPECT_EQ(in_lane.hex_digest(), sha256_hex(content)) << c.size;
  }
}

TEST(BlockReader, TheConsumersErrorEndsTheRead) {
  TempDir tmp;
  // Five blocks are there to read, so a count of two shows that the rest was not delivered.
  write_file(tmp / "f", bytes_of(5 * kHashChunkBytes));
  auto file = platform::open_regular_file(tmp / "f");
  ASSERT_TRUE(file);
  BlockReader reader(false);
  int calls = 0;
  const Status read = reader.read_all(*file, [&](std::string_view) -> Status {
    if (++calls == 2) return fail(std::string("stop: Enough"));
    return {};
  });
  EXPECT_EQ(read ? std::string("ok") : read.error(), "stop: Enough");
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tavro::engine
