// Reading one member out of an Electron `app.asar` archive: a 16-byte prefix
// (four little-endian 32-bit numbers: 4, the header's padded size h, a pickle
// size, the header JSON's length n), the header JSON, then the members' bytes
// from h + 8 on. Every offset and size is checked against overflow and the end of
// the archive before anything is read, so a malformed archive reads nothing
// outside itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/json.h"

namespace tavro::formats {

inline constexpr std::uint64_t kMaxAsarHeaderSize = 16'777'216;
inline constexpr std::uint64_t kMaxPackageJsonSize = 1'048'576;

// A span of the archive's bytes.
struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Where the header JSON lies, from the archive's first 16 bytes and its size.
std::optional<ByteRange> asar_header_range(std::span<const unsigned char, 16> prefix, std::uint64_t archive_size);

// Where the archive's top-level package.json lies, from the parsed header: a
// plain member (no `link`, not `unpacked`) of at most 1 MiB wholly inside the
// archive.
std::optional<ByteRange> asar_package_json_range(const Json& header, std::span<const unsigned char, 16> prefix,
                                                 std::uint64_t archive_size);

// Reads `size` bytes at `offset` into the buffer; false when that fails.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<char> buffer)>;

// The bytes of the archive's top-level package.json, or nothing.
std::optional<std::string> asar_package_json(std::uint64_t archive_size, const ReadAt& read_at);

// The same from an archive file.
std::optional<std::string> read_asar_package_json(const std::filesystem::path& archive);

}  // namespace tavro::formats
