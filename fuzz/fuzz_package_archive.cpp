// Reading any bytes as a release package never crashes, and every entry it
// accepts stays inside its folder and inside the archive's bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/package_archive.h"

namespace {

void check(const tavro::PackageArchive& archive) {
  for (const auto& entry : archive.entries) {
    if (entry.path.empty() || entry.path.front() == '/' || tavro::contained_entry_path(entry.path) != entry.path) {
      __builtin_trap();
    }
    if (entry.offset > archive.tar.size() || entry.size > archive.tar.size() - entry.offset) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The bytes as the tar inside a package, and as a whole compressed package.
  tavro::PackageArchive archive;
  archive.tar = std::string(bytes);
  if (auto entries = tavro::read_tar_entries(archive.tar)) {
    archive.entries = std::move(*entries);
    check(archive);
  }
  if (auto package = tavro::read_package_archive(bytes, std::size_t{1} << 20)) check(*package);
  return 0;
}
