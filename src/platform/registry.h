// Read access to the system registry, where installers and the system record
// program locations, versions and the users' search paths. Linux has no registry:
// its reader holds no keys, so every look-up there finds nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// Key paths are relative to a root, with backslashes between their parts
// ("Software\\Microsoft\\..."), and are compared ignoring ASCII case, as the
// registry compares them. All texts are UTF-8.
class RegistryReader {
 public:
  virtual ~RegistryReader() = default;

  // The names of the key's subkeys, in the order the registry gives them; nothing
  // when the key cannot be opened for reading. A subkey whose name cannot be read
  // is left out.
  virtual std::optional<std::vector<std::string>> subkey_names(RegistryRoot root, std::string_view key) const = 0;

  // The text of a string value of the key; the empty name stands for the key's
  // default value. Nothing when the key or the value cannot be read or the value
  // holds no text.
  virtual std::optional<std::string> string_value(RegistryRoot root, std::string_view key,
                                                  std::string_view name) const = 0;
};

// The registry of the running system.
const RegistryReader& system_registry();

}  // namespace tavro::platform
