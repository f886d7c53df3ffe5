#include <fstream>
#include <iterator>
#include <string>

#include "build_settings.h"
#include "platform/minisign.h"
#include "shell/update_key.h"

namespace tavro::shell {

// The fixture's key file, read once at start-up; without it the compiled key
// stays (and every test package then fails its signature check).
void use_update_key_of_build(config::AppContext& context) {
  const std::string path = build::kTestUpdateKeyFile;
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  const std::string key_file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!key_file.empty()) context.updater.pubkey = platform::encode_base64(key_file);
}

}  // namespace tavro::shell
