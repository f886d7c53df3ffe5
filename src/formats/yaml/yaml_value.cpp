/*
 * Implements look-up, change, copying, equality and hashing for the value tree. A mapping is a
 * vector of pairs scanned from the front, and look-ups and changes by key go through index_of.
 * Equality and hashing recurse into nested values and have to agree: large mappings are compared
 * by finding candidates by hash and confirming them with ==, so a new equality rule needs a
 * matching change in hash_value.
 */
#include "formats/yaml/yaml_value.h"

#include <cmath>
#include <functional>
#include <unordered_map>

namespace tavro::yaml {
namespace {

// Only equality uses this limit; look-ups by key scan at any size. At 16 pairs the nested scan
// costs at most 256 key comparisons, and from 17 pairs on an index is built instead.
constexpr std::size_t kLinearLookupLimit = 16;

// The order of calls matters: mixing in 1 and then 2 generally gives another result than 2 and
// then 1, which suits sequences.
std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

bool same_float(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

std::size_t float_hash(double value) {
  // same_float takes all NaNs for equal whatever their bits, so they need one common hash.
  if (std::isnan(value)) return 0x7ff8;
  if (value == 0.0) return 0;  // 0.0 and -0.0 are equal
  return std::hash<double>{}(value);
}

// Mappings above the linear limit are compared through a hash index of `b`.
bool mappings_equal_indexed(const std::vector<MappingEntry>& a, const std::vector<MappingEntry>& b) {
  // A multimap, because unequal keys may share a hash. The pointers hold as long as `b` is
  // unchanged.
  std::unordered_multimap<std::size_t, const MappingEntry*> index;
  index.reserve(b.size());
  for (const auto& entry : b) index.emplace(hash_value(entry.key), &entry);
  for (const auto& entry : a) {
    auto [first, last] = index.equal_range(hash_value(entry.key));
    const MappingEntry* match = nullptr;
    for (auto it = first; it != last; ++it) {
      if (it->second->key == entry.key) {
        match = it->second;
        break;
      }
    }
    // One direction is enough: operator== has already checked that the sizes are equal, and keys
    // are unique, so each pair of `a` matches a different pair of `b`.
    if (match == nullptr || !(match->value == entry.value)) return false;
  }
  return true;
}

}  // namespace

// These members are defaulted here because MappingEntry is still incomplete where the header
// defines Mapping, and the vector needs the full type to copy or destroy its pairs.
Mapping::Mapping() = default;
Mapping::Mapping(const Mapping&) = default;
Mapping::Mapping(Mapping&&) noexcept = default;
Mapping& Mapping::operator=(const Mapping&) = default;
Mapping& Mapping::operator=(Mapping&&) noexcept = default;
Mapping::~Mapping() = default;

std::size_t Mapping::size() const { return entries_.size(); }
bool Mapping::empty() const { return entries_.empty(); }
std::vector<MappingEntry>::const_iterator Mapping::begin() const { return entries_.begin(); }
std::vector<MappingEntry>::const_iterator Mapping::end() const { return entries_.end(); }

std::ptrdiff_t Mapping::index_of(const Value& key) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key == key) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// Compares without building a Value. Only untagged string keys match: "1" finds neither the
// integer key 1 nor a tagged string.
std::ptrdiff_t Mapping::index_of(std::string_view key) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string* text = entries_[i].key.as_string();
    if (text != nullptr && *text == key) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// The pointer leads into entries_, so a later set that appends, or a remove, can leave it
// dangling.
const Value* Mapping::get(const Value& key) const {
  const auto i = index_of(key);
  return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].value;
}
Value* Mapping::get(const Value& key) {
  const auto i = index_of(key);
  return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].value;
}
const Value* Mapping::get(std::string_view key) const {
  const auto i = index_of(key);
  return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].value;
}
Value* Mapping::get(std::string_view key) {
  const auto i = index_of(key);
  return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].value;
}

// An existing pair keeps its place and its old key: setting -0.0 where 0.0 is present changes only
// the value.
Value& Mapping::set(Value key, Value value) {
  if (Value* existing = get(key)) {
    *existing = std::move(value);
    return *existing;
  }
  entries_.push_back(MappingEntry{std::move(key), std::move(value)});
  return entries_.back().value;
}

bool Mapping::remove(const Value& key) {
  const auto i = index_of(key);
  if (i < 0) return false;
  auto& slot = entries_[static_cast<std::size_t>(i)];
  // Removing b from a, b, c, d leaves a, d, c. The test keeps the last pair from being moved onto
  // itself.
  if (&slot != &entries_.back()) slot = std::move(entries_.back());
  entries_.pop_back();
  return true;
}

bool operator==(const Mapping& a, const Mapping& b) {
  if (a.size() != b.size()) return false;
  if (a.size() > kLinearLookupLimit) return mappings_equal_indexed(a.entries_, b.entries_);
  for (const auto& entry : a.entries_) {
    const Value* other = b.get(entry.key);
    if (other == nullptr || !(*other == entry.value)) return false;
  }
  return true;
}

Tagged::Tagged(std::string tag, Value value)
    : tag_(std::move(tag)), value_(std::make_unique<Value>(std::move(value))) {}
// Reads through value(), so a copy of a moved-from Tagged owns a real null.
Tagged::Tagged(const Tagged& other) : tag_(other.tag_), value_(std::make_unique<Value>(other.value())) {}
Tagged::Tagged(Tagged&& other) noexcept = default;
Tagged& Tagged::operator=(const Tagged& other) {
  if (this != &other) {
    tag_ = other.tag_;
    // The copy is finished before the old value is freed, so `other` may lie inside this very
    // value.
    value_ = std::make_unique<Value>(other.value());
  }
  return *this;
}
Tagged& Tagged::operator=(Tagged&& other) noexcept = default;
Tagged::~Tagged() = default;

const Value& Tagged::value() const {
  // The const accessor cannot fill value_, so all moved-from objects share this one null.
  static const Value null_value;
  return value_ ? *value_ : null_value;
}

Value& Tagged::value() {
  // The caller may write through the reference, so a moved-from object gets a null of its own.
  if (!value_) value_ = std::make_unique<Value>();
  return *value_;
}

bool operator==(const Tagged& a, const Tagged& b) { return a.tag_ == b.tag_ && a.value() == b.value(); }

const Value& Value::untagged() const {
  const Value* value = this;
  while (const Tagged* tagged = value->as_tagged()) value = &tagged->value();
  return *value;
}

Value& Value::untagged() {
  Value* value = this;
  while (Tagged* tagged = value->as_tagged()) value = &tagged->value();
  return *value;
}

// Does not look through tags: a tagged mapping gives nullptr unless the caller goes through
// untagged() first.
const Value* Value::get(std::string_view key) const {
  const Mapping* mapping = as_mapping();
  return mapping == nullptr ? nullptr : mapping->get(key);
}

Value* Value::get(std::string_view key) {
  Mapping* mapping = as_mapping();
  return mapping == nullptr ? nullptr : mapping->get(key);
}

// A null under a tag is of kind Tagged, so it is left alone and gives nullptr.
Mapping* Value::ensure_mapping() {
  if (is_null()) data_ = Mapping{};
  return as_mapping();
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  // The variant's own comparison would find NaN unequal to itself, so floats are handled before
  // it.
  if (a.kind() == Value::Kind::Float) return same_float(*a.as_float(), *b.as_float());
  return a.data_ == b.data_;
}

std::size_t hash_value(const Value& value) {
  std::size_t seed = static_cast<std::size_t>(value.kind());
  switch (value.kind()) {
    case Value::Kind::Null:
      return seed;
    case Value::Kind::Bool:
      return mix(seed, *value.as_bool() ? 1 : 2);
    case Value::Kind::Int:
      return mix(seed, std::hash<std::int64_t>{}(*value.as_int()));
    case Value::Kind::Float:
      return mix(seed, float_hash(*value.as_float()));
    case Value::Kind::String:
      return mix(seed, std::hash<std::string>{}(*value.as_string()));
    case Value::Kind::Sequence:
      for (const auto& item : *value.as_sequence()) seed = mix(seed, hash_value(item));
      return seed;
    case Value::Kind::Mapping: {
      // A sum does not depend on the order of the pairs.
      std::size_t sum = 0;
      // Each key is mixed with its value first, so swapping the values of two keys generally
      // changes the sum.
      for (const auto& entry : *value.as_mapping()) sum += mix(hash_value(entry.key), hash_value(entry.value));
      return mix(seed, sum);
    }
    case Value::Kind::Tagged: {
      const Tagged& tagged = *value.as_tagged();
      return mix(mix(seed, std::hash<std::string>{}(tagged.tag())), hash_value(tagged.value()));
    }
  }
  return seed;
}

}  // namespace tavro::yaml
