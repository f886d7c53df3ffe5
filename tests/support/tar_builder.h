// Archives made byte by byte in the ustar form, for what an ordinary archiver
// would never write: entries that leave their folder, links, devices, damaged
// headers. Each header gets its correct checksum unless a test spoils it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::testing {

struct TarEntry {
  std::string name;
  char type = '0';  // '0' file, '5' folder, '1' hard link, '2' link, '3'/'4' devices, '6' FIFO
  std::string data;
  std::uint32_t mode = 0644;
  std::string link_target;
  std::string prefix;  // the ustar name prefix
  std::string magic = std::string(
      "ustar\0"
      "00",
      8);
  std::string size_field;  // the size field's 12 bytes as given; empty: the data's size in octal
};

class TarBuilder {
 public:
  TarBuilder& add(const TarEntry& entry);
  TarBuilder& file(std::string name, std::string data, std::uint32_t mode = 0644);
  TarBuilder& folder(std::string name);
  // The archive with its two zero blocks of the end, padded to a 10 KiB record.
  std::string tar() const;
  // The same, gzip-compressed.
  std::string tar_gz() const;

 private:
  std::string blocks_;
};

// An entry of the type with the mode usual for it.
TarEntry tar_entry(std::string name, char type, std::string data = {}, std::string link_target = {},
                   std::string prefix = {});

// One header block of the entry, data not included.
std::string tar_header(const TarEntry& entry);

std::string gzip(std::string_view bytes);

}  // namespace tavro::testing
