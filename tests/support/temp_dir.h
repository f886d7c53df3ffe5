// A fresh directory under the system's temporary folder, removed with everything
// in it when the object goes away.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavro::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
// The rwx bits of the entry itself (a link is not followed); throws when it
// cannot be looked at.
unsigned permissions_of(const std::filesystem::path& path);
// A file of the test sources, named relative to tests/ ("agents/kimi/fixtures/kimi_config.toml").
std::string read_test_fixture(std::string_view relative);

}  // namespace tavro::testing
