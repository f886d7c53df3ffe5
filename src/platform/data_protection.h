// Protecting a secret at rest for the current user only: what one user's program
// seals, no other user, no other machine and no copied file can open. The
// Windows build stands on the system's data-protection calls; Linux keeps a
// random key of its own in the user's Secret Service and seals with AES-256-GCM.
// Neither ever asks the user anything: where the protection would need a prompt
// (a locked keyring), the call fails instead.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tavro::platform {

enum class ProtectionFailure {
  Unavailable,  // the protection cannot be used now (no key service, a locked keyring, a failed call)
  Corrupt,      // the sealed bytes are damaged, or were sealed by another user or with another key
};

class DataProtection {
 public:
  virtual ~DataProtection() = default;
  // Seals the bytes. Never falls back to keeping them in the clear.
  virtual Result<std::string, ProtectionFailure> protect(std::string_view plain) = 0;
  // Opens bytes sealed by protect; the exact bytes that went in.
  virtual Result<std::string, ProtectionFailure> unprotect(std::string_view sealed) = 0;
};

struct DataProtectionSettings {
  // The program whose key is used (its identifier, a reversed domain name).
  std::string application;
};

// The current user's protection on this platform.
std::unique_ptr<DataProtection> make_user_data_protection(DataProtectionSettings settings);

}  // namespace tavro::platform
