// Reading a DeepSeek Harness value the way every rule of this connector reads
// one: a tagged value counts as the value it tags, and a key look-up on
// anything but a mapping finds nothing.
#pragma once

#include <string>
#include <string_view>

#include "formats/yaml/yaml_value.h"

namespace tavro::agents::dsh {

// The value under `key` of the mapping that `value` is (tags looked through).
inline const yaml::Value* value_at(const yaml::Value* value, std::string_view key) {
  return value == nullptr ? nullptr : value->untagged().get(key);
}
inline const yaml::Value* value_at(const yaml::Value& value, std::string_view key) { return value_at(&value, key); }

inline const std::string* string_of(const yaml::Value* value) {
  return value == nullptr ? nullptr : value->untagged().as_string();
}
inline const yaml::Sequence* sequence_of(const yaml::Value* value) {
  return value == nullptr ? nullptr : value->untagged().as_sequence();
}
inline const yaml::Mapping* mapping_of(const yaml::Value* value) {
  return value == nullptr ? nullptr : value->untagged().as_mapping();
}
// Absent, or null once tags are looked through.
inline bool is_absent_or_null(const yaml::Value* value) { return value == nullptr || value->untagged().is_null(); }

}  // namespace tavro::agents::dsh
