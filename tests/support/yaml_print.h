// Readable test failure output for YAML values: a flow-like form that shows
// kinds (1 versus 1.0 versus "1") and tags.
#pragma once

#include <ostream>

#include "formats/yaml/yaml_scalar_text.h"
#include "formats/yaml/yaml_value.h"

namespace tavro::yaml {

// GoogleTest finds this overload through argument-dependent lookup, so it must stay in the
// namespace of Value. Containers and tagged values call it again for their parts, so nesting
// prints in the same form at any depth.
inline void PrintTo(const Value& value, std::ostream* os) {
  switch (value.kind()) {
    case Value::Kind::Null:
      *os << "null";
      return;
    case Value::Kind::Bool:
      *os << (*value.as_bool() ? "true" : "false");
      return;
    case Value::Kind::Int:
      *os << *value.as_int();
      return;
    case Value::Kind::Float:
      *os << float_text(*value.as_float());
      return;
    // The quotes tell the string "1" from the integer 1. A string that cannot be quoted prints a
    // placeholder.
    case Value::Kind::String:
      *os << double_quoted(*value.as_string()).value_or("<invalid UTF-8>");
      return;
    case Value::Kind::Sequence: {
      *os << '[';
      // Empty before the first item only, giving [1, 2] for two items and [] for none.
      const char* separator = "";
      for (const auto& item : *value.as_sequence()) {
        *os << separator;
        PrintTo(item, os);
        separator = ", ";
      }
      *os << ']';
      return;
    }
    case Value::Kind::Mapping: {
      *os << '{';
      const char* separator = "";
      for (const auto& entry : *value.as_mapping()) {
        *os << separator;
        // Keys are full values too, so a sequence can print as a key.
        PrintTo(entry.key, os);
        *os << ": ";
        PrintTo(entry.value, os);
        separator = ", ";
      }
      *os << '}';
      return;
    }
    // A tag t on the integer 1 prints as <t> 1.
    case Value::Kind::Tagged:
      *os << '<' << value.as_tagged()->tag() << "> ";
      PrintTo(value.as_tagged()->value(), os);
      return;
  }
}

}  // namespace tavro::yaml
