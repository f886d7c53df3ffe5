/*
 * Reads a ten-byte file at explicit offsets, up to and beyond its end, then reads from the start
 * to show the sequential position never moved.
 */
#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

using tavro::testing::TempDir;
using tavro::testing::write_file;

TEST(FilePositionalRead, ReadsFromAnOffsetAndStopsAtTheEnd) {
  TempDir dir;
  write_file(dir / "data", "0123456789");
  auto file = open_regular_file(dir / "data");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->size());
  EXPECT_EQ(*file->size(), 10u);

  char buffer[8] = {};
  auto got = file->read_full_at(6, buffer, sizeof buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buffer, *got), "6789");
  got = file->read_full_at(100, buffer, sizeof buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 0u);
  // The offset is 2^64 - 3, so adding the eight-byte length would wrap round to 5.
  got = file->read_full_at(~std::uint64_t{0} - 2, buffer, sizeof buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 0u);

  // The file position is left alone.
  got = file->read_full(buffer, 3);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buffer, *got), "012");
}

}  // namespace
}  // namespace tavro::platform
