// An in-memory registry for tests: keys with string values and subkeys, looked up
// ignoring ASCII case as the registry does, subkeys listed in the order they were
// added. A key can be made unreadable, as one that access rights keep closed.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace tavro::testing {

class FakeRegistry final : public platform::RegistryReader {
 public:
  using Root = platform::RegistryRoot;

  // Adds the key and every missing ancestor.
  void add_key(Root root, std::string_view key);
  // Sets a string value (the empty name is the default value), adding the key.
  void set_value(Root root, std::string_view key, std::string_view name, std::string_view value);
  // The key stays listed under its parent but can be neither opened nor read.
  void make_unreadable(Root root, std::string_view key);

  std::optional<std::vector<std::string>> subkey_names(Root root, std::string_view key) const override;
  std::optional<std::string> string_value(Root root, std::string_view key, std::string_view name) const override;

 private:
  struct Key {
    Root root;
    std::string path;        // as added
    std::string lower_path;  // for look-ups
    bool readable = true;
    std::vector<std::pair<std::string, std::string>> values;  // lower-case name, text
  };

  Key* find(Root root, std::string_view key);
  const Key* find(Root root, std::string_view key) const;
  Key& ensure(Root root, std::string_view key);

  std::vector<Key> keys_;
};

}  // namespace tavro::testing
