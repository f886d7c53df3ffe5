/*
 * Keeps the registry as one flat list of keys, each with its full path, so the tree exists only in
 * the path text. Writers go through ensure, which creates missing ancestors, and readers go
 * through find, which compares lower-case paths. Both readers answer nullopt for a missing or
 * unreadable key.
 */
#include "fakes/fake_registry.h"

#include "core/unicode.h"

namespace tavro::testing {

// The pointer refers into keys_, so it holds only until ensure next adds a key, which may move the
// vector's elements.
FakeRegistry::Key* FakeRegistry::find(Root root, std::string_view key) {
  const std::string lower = unicode::ascii_lower(key);
  for (Key& entry : keys_) {
    if (entry.root == root && entry.lower_path == lower) return &entry;
  }
  return nullptr;
}

const FakeRegistry::Key* FakeRegistry::find(Root root, std::string_view key) const {
  return const_cast<FakeRegistry*>(this)->find(root, key);
}

FakeRegistry::Key& FakeRegistry::ensure(Root root, std::string_view key) {
  if (Key* existing = find(root, key)) return *existing;
  // Parents are added first: for A\B\C the recursion adds A, then A\B, then the key itself. The
  // reference it returns is dropped, since the push_back below could invalidate it.
  if (const auto separator = key.rfind('\\'); separator != std::string_view::npos) {
    ensure(root, key.substr(0, separator));
  }
  keys_.push_back(Key{root, std::string(key), unicode::ascii_lower(key), true, {}});
  return keys_.back();
}

void FakeRegistry::add_key(Root root, std::string_view key) { ensure(root, key); }

void FakeRegistry::set_value(Root root, std::string_view key, std::string_view name, std::string_view value) {
  Key& entry = ensure(root, key);
  const std::string lower = unicode::ascii_lower(name);
  for (auto& [existing, text] : entry.values) {
    if (existing == lower) {
      text = value;
      return;
    }
  }
  entry.values.emplace_back(lower, std::string(value));
}

void FakeRegistry::make_unreadable(Root root, std::string_view key) { ensure(root, key).readable = false; }

std::optional<std::vector<std::string>> FakeRegistry::subkey_names(Root root, std::string_view key) const {
  const Key* parent = find(root, key);
  if (parent == nullptr || !parent->readable) return std::nullopt;
  const std::string prefix = parent->lower_path + "\\";
  std::vector<std::string> names;
  for (const Key& entry : keys_) {
    if (entry.root != root || !entry.lower_path.starts_with(prefix)) continue;
    // The prefix length comes from the lower-case path but cuts the original one; ASCII lowering
    // keeps the length, so the name retains its case. Under A, the key A\B gives B, while A\B\C
    // gives B\C and is skipped as a grandchild.
    const std::string_view rest = std::string_view(entry.path).substr(prefix.size());
    if (rest.find('\\') == std::string_view::npos) names.emplace_back(rest);
  }
  return names;
}

std::optional<std::string> FakeRegistry::string_value(Root root, std::string_view key, std::string_view name) const {
  const Key* entry = find(root, key);
  if (entry == nullptr || !entry->readable) return std::nullopt;
  const std::string lower = unicode::ascii_lower(name);
  for (const auto& [existing, text] : entry->values) {
    if (existing == lower) return text;
  }
  return std::nullopt;
}

}  // namespace tavro::testing
