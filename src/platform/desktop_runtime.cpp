#include "platform/desktop_runtime.h"

#include "platform/bridge_codec.h"

namespace tavro::platform {

std::string served_content_security_policy(std::string_view configured, std::string_view script_hash_source) {
  std::string policy(configured);
  policy.append("; script-src 'self' ").append(kPageOrigin);
  if (!script_hash_source.empty()) policy.append(" ").append(script_hash_source);
  return policy;
}

}  // namespace tavro::platform
