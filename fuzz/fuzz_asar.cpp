// Reading package.json out of any bytes taken as an app.asar never crashes and
// never asks for a byte outside the archive.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/asar_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read_at = [data, size](std::uint64_t offset, std::span<char> buffer) {
    if (offset > size || buffer.size() > size - offset) __builtin_trap();
    std::copy_n(data + offset, buffer.size(), buffer.data());
    return true;
  };
  (void)tavro::formats::asar_package_json(size, read_at);
  return 0;
}
