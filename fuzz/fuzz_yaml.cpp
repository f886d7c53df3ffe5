// Reading any bytes as YAML never crashes; what reads also writes (unless it
// holds a tag, which the writer refuses) and reads back as an equal tree, at
// the left margin and indented.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/yaml/yaml_reader.h"
#include "formats/yaml/yaml_writer.h"

namespace {

using tavro::yaml::Value;

bool holds_tag(const Value& value) {
  if (value.as_tagged() != nullptr) return true;
  if (const auto* items = value.as_sequence()) {
    for (const auto& item : *items) {
      if (holds_tag(item)) return true;
    }
  }
  if (const auto* mapping = value.as_mapping()) {
    for (const auto& entry : *mapping) {
      if (holds_tag(entry.key) || holds_tag(entry.value)) return true;
    }
  }
  return false;
}

void check_round_trip(const Value& value, std::size_t indent) {
  auto text = tavro::yaml::write(value, indent);
  if (!text) {
    if (text.error() != tavro::yaml::WriteError::TaggedValue || !holds_tag(value)) __builtin_trap();
    return;
  }
  auto again = tavro::yaml::read(*text);
  if (!again || !(*again == value)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = tavro::yaml::read(text);
  if (!parsed) return 0;
  check_round_trip(*parsed, 0);
  check_round_trip(*parsed, 3);
  return 0;
}
