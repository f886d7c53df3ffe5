#include <string>

#include "build_settings.h"
#include "platform/files.h"
#include "platform/minisign.h"
#include "shell/update_key.h"

namespace tavro::shell {
namespace {

constexpr std::size_t kMaxKeyFileBytes = 4096;

// The key file's bytes; nothing when it cannot be read.
std::string read_key_file(const std::string& path) {
  auto file = platform::open_regular_file(path);
  if (!file) return {};
  std::string bytes(kMaxKeyFileBytes, '\0');
  auto got = file->read_full(bytes.data(), bytes.size());
  if (!got) return {};
  bytes.resize(*got);
  return bytes;
}

}  // namespace

// The fixture's key file, read once at start-up; without it the compiled key
// stays (and every test package then fails its signature check).
void use_update_key_of_build(config::AppContext& context) {
  const std::string path = build::kTestUpdateKeyFile;
  if (path.empty()) return;
  const std::string key_file = read_key_file(path);
  if (!key_file.empty()) context.updater.pubkey = platform::encode_base64(key_file);
}

}  // namespace tavro::shell
