/*
 * Unpacks a gzip stream into memory and checks the tar inside it header by header. The entries
 * hold offsets into the decompressed text, not bytes of their own, so they are useful only
 * together with it. The first thing that does not fit ends the reading with a "package_refused"
 * error, and no partial list is returned.
 */
#include "core/package_archive.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <set>

#include "core/local_error.h"

namespace tavro {
namespace {

// Headers take one block, and file data is filled up to whole blocks.
constexpr std::size_t kBlock = 512;
// The length is given because the text holds a NUL, at which a plain conversion would stop. The
// literal is split so that "\0" and "00" are not read as one octal escape.
constexpr std::string_view kUstarMagic(
    "ustar\0"
    "00",
    8);

Failure<std::string> refused(std::string_view sentence) { return fail(local_error("package_refused", sentence)); }

// Ends the decompressor on every way out.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }  // 16: gzip framing only
  ~Inflater() {
    // Only a stream that was initialised may be ended.
    if (ok_) inflateEnd(&stream_);
  }
  // zlib's internal state points back to its z_stream, so a copy would not be usable.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

bool all_zero(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

// Up to the first NUL: how ustar ends a text field that does not fill it.
std::string_view text_field(std::string_view header, std::size_t at, std::size_t size) {
  std::string_view field = header.substr(at, size);
  // Without a NUL, find gives npos and the minimum keeps the full width of the field.
  return field.substr(0, std::min(field.find('\0'), field.size()));
}

// Octal digits after optional blanks, ended by blanks or NULs. The base-256 form
// that some writers use for huge numbers is not ustar and is refused.
std::optional<std::uint64_t> octal_field(std::string_view header, std::size_t at, std::size_t size) {
  // "0000644" and a NUL give 6*64 + 4*8 + 4 = 420.
  const std::string_view field = header.substr(at, size);
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  std::uint64_t value = 0;
  bool any = false;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Tested before the multiplication by 8, which would otherwise push the top bits out and wrap
    // to a small number.
    if (value > (UINT64_MAX >> 3)) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    any = true;
  }
  for (; i < field.size(); ++i) {
    if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
  }
  // A field of blanks or NULs alone is damaged, not zero.
  if (!any) return std::nullopt;
  return value;
}

// The sum of the header's bytes with its own checksum field counted as blanks.
std::uint64_t header_checksum(std::string_view header) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < header.size(); ++i) {
    // Cast to unsigned, since a byte above 127 would count as negative where char is signed.
    sum += (i >= 148 && i < 156) ? static_cast<unsigned char>(' ') : static_cast<unsigned char>(header[i]);
  }
  return sum;
}

Result<ArchiveEntry::Kind> entry_kind(char type) {
  switch (type) {
    case '0':
    case '\0':
      return ArchiveEntry::Kind::File;
    case '5':
      return ArchiveEntry::Kind::Directory;
    case '1':
    case '2':
      return refused("An entry is a link");
    case '3':
    case '4':
      return refused("An entry is a device");
    case '6':
      return refused("An entry is a FIFO");
    default:
      return refused("An entry is of a kind other than a file or a folder");
  }
}

// Rounds up to whole blocks: 0 stays 0, 1 and 512 give 512, 513 gives 1024.
std::size_t padded(std::size_t size) { return (size + kBlock - 1) / kBlock * kBlock; }

}  // namespace

// "./a//b/" becomes "a/b" and "." becomes the empty text. "a/../b" is refused although it would
// stay inside, because ".." is not resolved.
std::optional<std::string> contained_entry_path(std::string_view path) {
  if (path.starts_with('/')) return std::nullopt;
  std::string out;
  while (!path.empty()) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    const std::string_view component = path.substr(0, slash);
    // The last component has no slash after it; the minimum keeps the removal within the text.
    path.remove_prefix(std::min(slash + 1, path.size()));
    if (component.empty() || component == ".") continue;
    if (component == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out.append(component);
  }
  return out;
}

Result<std::string> gunzip(std::string_view bytes, std::size_t max_size) {
  // zlib counts input in an unsigned int, so a longer text would be cut by the cast below.
  if (bytes.size() > UINT_MAX) return refused("The package is too large");
  Inflater inflater;
  if (!inflater.ok()) return refused("The decompressor cannot start");
  z_stream& stream = inflater.stream();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[64 * 1024];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    const int rc = inflate(&stream, Z_NO_FLUSH);
    // No progress is possible and no input is left: the stream stopped before its end marker.
    if (rc == Z_BUF_ERROR && stream.avail_in == 0) return refused("The package ends early");
    if (rc != Z_OK && rc != Z_STREAM_END) return refused("The package is not a readable gzip stream");
    const std::size_t produced = sizeof buffer - stream.avail_out;
    // Checked before appending, so out never exceeds max_size and the subtraction cannot wrap.
    // With a limit of 100000 and 65536 bytes already written, the next round may add at most
    // 34464.
    if (produced > max_size - out.size()) return refused("The package grows beyond its limit");
    out.append(buffer, produced);
    if (rc == Z_STREAM_END) break;
  }
  // This also refuses a second gzip member joined to the first.
  if (stream.avail_in != 0) return refused("The package has bytes after its end");
  return out;
}

Result<std::vector<ArchiveEntry>> read_tar_entries(std::string_view tar) {
  std::vector<ArchiveEntry> entries;
  std::set<std::string, std::less<>> seen;
  std::size_t at = 0;
  for (;;) {
    // The position never passes the end, thanks to the size check further down, so this
    // subtraction cannot wrap.
    if (tar.size() - at < kBlock) return refused("The archive ends early");
    const std::string_view header = tar.substr(at, kBlock);
    if (all_zero(header)) {
      // The end: a second zero block, then nothing but the zeros that fill the last record.
      if (tar.size() - at < 2 * kBlock || !all_zero(tar.substr(at + kBlock, kBlock))) {
        return refused("The archive ends early");
      }
      if (!all_zero(tar.substr(at + 2 * kBlock))) return refused("The archive has data after its end");
      return entries;
    }
    const auto checksum = octal_field(header, 148, 8);
    // Comes before the other fields are read, so a damaged header is reported as such and not as a
    // wrong kind or size.
    if (!checksum || *checksum != header_checksum(header)) return refused("An archive header is damaged");
    if (header.substr(257, kUstarMagic.size()) != kUstarMagic) return refused("The archive is not in the ustar form");
    TAVRO_ASSIGN(const ArchiveEntry::Kind kind, entry_kind(header[156]));
    const auto size = octal_field(header, 124, 12);
    const auto mode = octal_field(header, 100, 8);
    if (!size || !mode) return refused("An archive header is damaged");

    const std::string_view name = text_field(header, 0, 100);
    const std::string_view prefix = text_field(header, 345, 155);
    // ustar splits long paths: prefix "pkg" and name "bin/x" give "pkg/bin/x".
    const std::string full = prefix.empty() ? std::string(name) : std::string(prefix) + "/" + std::string(name);
    if (full.empty()) return refused("An entry has no name");
    if (full.starts_with('/')) return refused("An entry has an absolute path");
    auto path = contained_entry_path(full);
    if (!path) return refused("An entry leaves its folder");

    const std::size_t data_at = at + kBlock;
    // The plain size is compared first; once it fits in the archive, rounding it up cannot
    // overflow.
    if (*size > tar.size() - data_at || padded(*size) > tar.size() - data_at) return refused("The archive ends early");
    // A 700-byte file whose header is at 0 has its data at 512 and the next header at 512 + 1024 =
    // 1536. This must precede the continue below, or the loop would read the same header again.
    at = data_at + padded(*size);
    if (path->empty()) {
      // "." names the folder itself, which exists already.
      if (kind == ArchiveEntry::Kind::Directory) continue;
      return refused("A file entry names the folder itself");
    }
    // Compares the reduced path, so "a/b" and "./a//b" collide, as do a file and a folder of one
    // name.
    if (!seen.insert(*path).second) return refused("The archive names one path twice");
    ArchiveEntry entry;
    entry.kind = kind;
    entry.path = std::move(*path);
    // Keeps the permission bits together with setuid, setgid and sticky.
    entry.mode = static_cast<std::uint32_t>(*mode & 07777);
    entry.offset = data_at;
    // A folder may declare a size; it was skipped above but is not reported as data.
    entry.size = kind == ArchiveEntry::Kind::File ? *size : 0;
    entries.push_back(std::move(entry));
  }
}

Result<PackageArchive> read_package_archive(std::string_view gzip_bytes, std::size_t max_size) {
  PackageArchive archive;
  TAVRO_ASSIGN(archive.tar, gunzip(gzip_bytes, max_size));
  // Needs the tar filled by the step before, since the entry offsets count from its start.
  TAVRO_ASSIGN(archive.entries, read_tar_entries(archive.tar));
  return archive;
}

}  // namespace tavro
