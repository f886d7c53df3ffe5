/*
 * Builds tar archives in memory, byte by byte, so that tests control each header field. TarBuilder
 * appends a header block and padded data per entry; tar() adds the end of the archive to a copy,
 * and gzip() compresses the result. Field helpers write into a block of NULs and rely on that for
 * terminators and padding.
 */
#include "support/tar_builder.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tavro::testing {
namespace {

constexpr std::size_t kBlock = 512;

// A text as long as its field is accepted and then has no NUL after it; a longer one throws.
void put(std::string& header, std::size_t at, std::size_t size, std::string_view text) {
  if (text.size() > size) throw std::invalid_argument("tar field too long: " + std::string(text));
  header.replace(at, text.size(), text);
}

// Leaves one byte for the NUL: mode 0644 in a field of 8 becomes "0000644". A value with too many
// digits makes put throw.
void put_octal(std::string& header, std::size_t at, std::size_t size, std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(size - 1), static_cast<unsigned long long>(value));
  put(header, at, size, text);
}

// Rounds up to whole blocks: 1 byte becomes 512, 513 become 1024, and 0 and 512 stay as they are.
std::string padded(std::string data) {
  data.resize((data.size() + kBlock - 1) / kBlock * kBlock, '\0');
  return data;
}

}  // namespace

TarEntry tar_entry(std::string name, char type, std::string data, std::string link_target, std::string prefix) {
  TarEntry entry;
  entry.name = std::move(name);
  entry.type = type;
  entry.data = std::move(data);
  entry.mode = type == '5' ? 0755 : 0644;
  entry.link_target = std::move(link_target);
  entry.prefix = std::move(prefix);
  return entry;
}

std::string tar_header(const TarEntry& entry) {
  std::string header(kBlock, '\0');
  put(header, 0, 100, entry.name);
  put_octal(header, 100, 8, entry.mode);
  put_octal(header, 108, 8, 0);
  put_octal(header, 116, 8, 0);
  if (entry.size_field.empty()) {
    // Only type '0' states its data size, matching add(), which appends data for that type alone.
    put_octal(header, 124, 12, entry.type == '0' ? entry.data.size() : 0);
  } else {
    // A given size_field is written as it is, so the header can state a size that differs from the
    // data.
    put(header, 124, 12, entry.size_field);
  }
  // A constant time keeps the archive bytes equal from run to run.
  put_octal(header, 136, 12, 1700000000);
  header[156] = entry.type;
  put(header, 157, 100, entry.link_target);
  put(header, 257, 8, entry.magic);
  put(header, 265, 32, "root");
  put(header, 297, 32, "root");
  put_octal(header, 329, 8, 0);
  put_octal(header, 337, 8, 0);
  put(header, 345, 155, entry.prefix);
  // The checksum is defined over the header with its own field as eight blanks, so they go in
  // before the sum.
  header.replace(148, 8, 8, ' ');
  unsigned sum = 0;
  // Unsigned bytes matter: a signed char above 127 would subtract from the sum.
  for (unsigned char c : header) sum += c;
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  header.replace(148, 7, checksum, 7);  // six digits, a NUL, the blank stays
  return header;
}

TarBuilder& TarBuilder::add(const TarEntry& entry) {
  blocks_ += tar_header(entry);
  if (entry.type == '0') blocks_ += padded(entry.data);
  return *this;
}

TarBuilder& TarBuilder::file(std::string name, std::string data, std::uint32_t mode) {
  TarEntry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  entry.mode = mode;
  return add(entry);
}

TarBuilder& TarBuilder::folder(std::string name) {
  TarEntry entry;
  entry.name = std::move(name);
  entry.type = '5';
  entry.mode = 0755;
  return add(entry);
}

// Two zero blocks end the archive, and the whole is filled up to a multiple of 10240: one folder
// gives 512 + 1024 = 1536, so 10240 bytes. blocks_ is unchanged, so more entries can be added
// later.
std::string TarBuilder::tar() const {
  std::string archive = blocks_ + std::string(2 * kBlock, '\0');
  archive.resize((archive.size() + 10239) / 10240 * 10240, '\0');
  return archive;
}

std::string TarBuilder::tar_gz() const { return gzip(tar()); }

std::string gzip(std::string_view bytes) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // The bound is large enough for all output, so one deflate call with Z_FINISH can complete the
  // stream.
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Checked after deflateEnd, so the stream's memory is released before a throw.
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace tavro::testing
