// The typed YAML value tree: what one document of a hand-edited settings file
// means, independent of its formatting. Values own their children (aliases are
// expanded when reading), so a copy is always a deep copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavro::yaml {

// Collections nested deeper than this are neither read nor written: deep
// documents would exhaust the stack of recursive code.
inline constexpr std::size_t kMaxDepth = 128;

class Value;
struct MappingEntry;

// The tag of an integer too wide for 64 bits, kept as a Tagged string of its
// text: read from a plain or an int-tagged scalar, written back as that text.
inline constexpr std::string_view kWideIntegerTag = "tag:yaml.org,2002:int";

using Sequence = std::vector<Value>;

// Key and value pairs in document order. Keys are values of any kind and are
// unique under Value equality.
class Mapping {
 public:
  Mapping();
  Mapping(const Mapping&);
  Mapping(Mapping&&) noexcept;
  Mapping& operator=(const Mapping&);
  Mapping& operator=(Mapping&&) noexcept;
  ~Mapping();

  std::size_t size() const;
  bool empty() const;
  const std::vector<MappingEntry>& entries() const { return entries_; }
  std::vector<MappingEntry>::const_iterator begin() const;
  std::vector<MappingEntry>::const_iterator end() const;

  // The value under `key`, or nullptr.
  const Value* get(const Value& key) const;
  Value* get(const Value& key);
  const Value* get(std::string_view key) const;
  Value* get(std::string_view key);
  const Value* get(const char* key) const { return get(std::string_view(key)); }
  Value* get(const char* key) { return get(std::string_view(key)); }
  const Value* get(const std::string& key) const { return get(std::string_view(key)); }
  Value* get(const std::string& key) { return get(std::string_view(key)); }

  // Replaces the value of an existing key in place, or appends the pair at the
  // end. Returns the stored value.
  Value& set(Value key, Value value);
  // Removes the key; the last pair moves into the freed position, so no other
  // pair changes its place except that one. Returns whether the key was there.
  bool remove(const Value& key);

  friend bool operator==(const Mapping& a, const Mapping& b);  // order-free

 private:
  friend class MappingBuilder;
  std::ptrdiff_t index_of(const Value& key) const;
  std::ptrdiff_t index_of(std::string_view key) const;

  std::vector<MappingEntry> entries_;
};

// A value with an explicit tag that this layer does not apply as a type, such
// as "!env" or "tag:yaml.org,2002:binary" (the tag as resolved by the reader).
class Tagged {
 public:
  Tagged(std::string tag, Value value);
  Tagged(const Tagged&);
  Tagged(Tagged&&) noexcept;
  Tagged& operator=(const Tagged&);
  Tagged& operator=(Tagged&&) noexcept;
  ~Tagged();

  const std::string& tag() const { return tag_; }
  // A moved-from Tagged holds null.
  const Value& value() const;
  Value& value();

  friend bool operator==(const Tagged& a, const Tagged& b);

 private:
  std::string tag_;
  std::unique_ptr<Value> value_;
};

class Value {
 public:
  enum class Kind { Null, Bool, Int, Float, String, Sequence, Mapping, Tagged };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : data_(value) {}
  Value(int value) : data_(std::int64_t{value}) {}
  Value(std::int64_t value) : data_(value) {}
  Value(double value) : data_(value) {}
  Value(std::string value) : data_(std::move(value)) {}
  Value(std::string_view value) : data_(std::string(value)) {}
  Value(const char* value) : data_(std::string(value)) {}
  Value(Sequence value) : data_(std::move(value)) {}
  Value(Mapping value) : data_(std::move(value)) {}
  Value(Tagged value) : data_(std::move(value)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  // The content when the value is of that kind, else nullptr. A tagged value
  // is only of kind Tagged: use untagged() to look through its tag.
  const bool* as_bool() const { return std::get_if<bool>(&data_); }
  const std::int64_t* as_int() const { return std::get_if<std::int64_t>(&data_); }
  const double* as_float() const { return std::get_if<double>(&data_); }
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const Sequence* as_sequence() const { return std::get_if<Sequence>(&data_); }
  Sequence* as_sequence() { return std::get_if<Sequence>(&data_); }
  const Mapping* as_mapping() const { return std::get_if<Mapping>(&data_); }
  Mapping* as_mapping() { return std::get_if<Mapping>(&data_); }
  const Tagged* as_tagged() const { return std::get_if<Tagged>(&data_); }
  Tagged* as_tagged() { return std::get_if<Tagged>(&data_); }

  // The value with every tag looked through.
  const Value& untagged() const;
  Value& untagged();

  // Key look-up on a mapping; nullptr on any other kind or a missing key.
  const Value* get(std::string_view key) const;
  Value* get(std::string_view key);
  const Value* get(const char* key) const { return get(std::string_view(key)); }
  Value* get(const char* key) { return get(std::string_view(key)); }
  const Value* get(const std::string& key) const { return get(std::string_view(key)); }
  Value* get(const std::string& key) { return get(std::string_view(key)); }

  // Turns a null into an empty mapping; returns the mapping, or nullptr when
  // the value is of another kind.
  Mapping* ensure_mapping();

  // Deep equality: same kind and content; mappings compare as sets of pairs;
  // tags are compared; 1 and 1.0 differ; a NaN equals a NaN and 0.0 equals -0.0.
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Sequence, Mapping, Tagged> data_;
};

struct MappingEntry {
  Value key;
  Value value;
};

// A hash consistent with Value equality (equal values hash equally).
std::size_t hash_value(const Value& value);

}  // namespace tavro::yaml
