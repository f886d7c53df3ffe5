#include "formats/asar_archive.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "platform/files.h"

namespace tavro::formats {
namespace {

constexpr std::size_t kPrefixSize = 16;

std::uint32_t little_endian_at(std::span<const unsigned char, 16> bytes, std::size_t index) {
  const std::size_t at = index * 4;
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A decimal number of 64 bits without a sign.
std::optional<std::uint64_t> unsigned_decimal(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> read_range(const ByteRange& range, const ReadAt& read_at) {
  std::string bytes(static_cast<std::size_t>(range.size), '\0');
  if (!read_at(range.offset, std::span<char>(bytes.data(), bytes.size()))) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<ByteRange> asar_header_range(std::span<const unsigned char, 16> prefix, std::uint64_t archive_size) {
  const std::uint64_t magic = little_endian_at(prefix, 0);
  const std::uint64_t header_size = little_endian_at(prefix, 1);
  const std::uint64_t json_size = little_endian_at(prefix, 3);
  if (magic != 4 || header_size < 8 || header_size > kMaxAsarHeaderSize) return std::nullopt;
  if (json_size > header_size - 8 || archive_size < header_size + 8) return std::nullopt;
  return ByteRange{kPrefixSize, json_size};
}

std::optional<ByteRange> asar_package_json_range(const Json& header, std::span<const unsigned char, 16> prefix,
                                                 std::uint64_t archive_size) {
  if (!header.is_object()) return std::nullopt;
  const auto files = header.find("files");
  if (files == header.end() || !files->is_object()) return std::nullopt;
  const auto member = files->find("package.json");
  if (member == files->end() || !member->is_object()) return std::nullopt;
  if (member->contains("link")) return std::nullopt;
  if (const auto unpacked = member->find("unpacked"); unpacked != member->end() && *unpacked != false) {
    return std::nullopt;
  }
  const auto size = member->find("size");
  if (size == member->end() || !size->is_number_integer()) return std::nullopt;
  if (!size->is_number_unsigned() && size->get<std::int64_t>() < 0) return std::nullopt;
  const std::uint64_t length = size->get<std::uint64_t>();
  if (length > kMaxPackageJsonSize) return std::nullopt;
  const auto offset_text = member->find("offset");
  if (offset_text == member->end() || !offset_text->is_string()) return std::nullopt;
  const auto offset = unsigned_decimal(offset_text->get_ref<const std::string&>());
  if (!offset) return std::nullopt;

  const std::uint64_t data_base = std::uint64_t{little_endian_at(prefix, 1)} + 8;
  if (*offset > std::numeric_limits<std::uint64_t>::max() - data_base) return std::nullopt;
  const std::uint64_t start = data_base + *offset;
  if (length > archive_size || start > archive_size - length) return std::nullopt;
  return ByteRange{start, length};
}

std::optional<std::string> asar_package_json(std::uint64_t archive_size, const ReadAt& read_at) {
  if (archive_size < kPrefixSize) return std::nullopt;
  unsigned char prefix_bytes[kPrefixSize];
  if (!read_at(0, std::span<char>(reinterpret_cast<char*>(prefix_bytes), kPrefixSize))) return std::nullopt;
  const std::span<const unsigned char, 16> prefix(prefix_bytes);
  const auto header_range = asar_header_range(prefix, archive_size);
  if (!header_range) return std::nullopt;
  const auto header_text = read_range(*header_range, read_at);
  if (!header_text) return std::nullopt;
  auto header = parse_json(*header_text);
  if (!header) return std::nullopt;
  const auto member = asar_package_json_range(*header, prefix, archive_size);
  if (!member) return std::nullopt;
  return read_range(*member, read_at);
}

std::optional<std::string> read_asar_package_json(const std::filesystem::path& archive) {
  // Links are followed (the canonical path has none left), but only a regular file
  // is opened, so that nothing can block the read.
  const auto resolved = platform::canonical_path(archive);
  if (!resolved) return std::nullopt;
  auto file = platform::open_regular_file(*resolved);
  if (!file) return std::nullopt;
  const auto size = file->size();
  if (!size) return std::nullopt;
  return asar_package_json(*size, [&file](std::uint64_t offset, std::span<char> buffer) {
    const auto got = file->read_full_at(offset, buffer.data(), buffer.size());
    return got && *got == buffer.size();
  });
}

}  // namespace tavro::formats
