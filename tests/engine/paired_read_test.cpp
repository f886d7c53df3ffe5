#include "engine/paired_read.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavro::engine {
namespace {

using testing::TempDir;
using testing::write_file;

constexpr std::size_t kBlock = 7;

std::string bytes_of(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

TEST(PairedRead, BothSidesTakeEveryBlockInOrder) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 5}) {
    TempDir tmp;
    const std::string content = bytes_of(size);
    write_file(tmp / "f", content);
    auto file = platform::open_regular_file(tmp / "f");
    ASSERT_TRUE(file);
    std::string helper_saw, caller_saw;
    std::size_t blocks = 0;
    const Status read = read_paired(
        *file, [&](std::string_view block) { helper_saw += block; },
        [&](std::string_view block) -> Status {
          caller_saw += block;
          ++blocks;
          return {};
        },
        kBlock);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(helper_saw, content) << size;
    EXPECT_EQ(caller_saw, content) << size;
    EXPECT_EQ(blocks, (size + kBlock - 1) / kBlock) << size;
  }
}

TEST(PairedRead, TheCallersErrorEndsTheReadOnceTheHelperIsDone) {
  TempDir tmp;
  write_file(tmp / "f", bytes_of(5 * kBlock));
  auto file = platform::open_regular_file(tmp / "f");
  ASSERT_TRUE(file);
  std::string helper_saw;
  int calls = 0;
  const Status read = read_paired(
      *file, [&](std::string_view block) { helper_saw += block; },
      [&](std::string_view) -> Status {
        if (++calls == 2) return fail(std::string("stop: Enough"));
        return {};
      },
      kBlock);
  EXPECT_EQ(read ? std::string("ok") : read.error(), "stop: Enough");
  // The helper took the two blocks handed to it, and nothing after them.
  EXPECT_EQ(helper_saw, bytes_of(5 * kBlock).substr(0, 2 * kBlock));
}

}  // namespace
}  // namespace tavro::engine
