/*
 * Turns a value tree into block-style text by recursive descent, appending to one buffer.
 * Collections and pairs call each other for nested content, while scalars and empty collections
 * end the descent on the current line. Indentation and nesting depth are passed down separately,
 * since the caller's starting indent does not count as nesting. A failure ends the whole write,
 * and the partial text is dropped with the writer.
 */
#include "formats/yaml/yaml_writer.h"

#include <optional>

#include "formats/yaml/yaml_core_schema.h"
#include "formats/yaml/yaml_scalar_text.h"

namespace tavro::yaml {
namespace {

// libyaml takes a key for an implicit one only up to 1024 characters.
constexpr std::size_t kMaxImplicitKeyBytes = 1024;

using Status = Result<void, WriteError>;

// The text of an integer too wide for 64 bits, which reads back as the same value.
std::optional<std::string_view> wide_integer_text(const Tagged& tagged) {
  // The text must also pass core_int, so an int tag on other text fails as TaggedValue instead of
  // being written bare. The view points into `tagged`.
  const std::string* text = tagged.value().as_string();
  if (tagged.tag() != kWideIntegerTag || text == nullptr || !core_int(*text)) return std::nullopt;
  return std::string_view(*text);
}

bool is_empty_collection(const Value& value) {
  if (const Sequence* items = value.as_sequence()) return items->empty();
  if (const Mapping* mapping = value.as_mapping()) return mapping->empty();
  return false;
}

// Values written on the line they start on: scalars and empty collections
// (and tagged values, which fail there).
bool is_inline(const Value& value) {
  return (value.kind() != Value::Kind::Sequence && value.kind() != Value::Kind::Mapping) || is_empty_collection(value);
}

class Writer {
 public:
  Status block(const Value& value, std::size_t indent, std::size_t depth) {
    pad(indent);
    return item(value, indent, depth);
  }

  std::string take() { return std::move(out_); }

 private:
  // The cursor stands at column `indent`, after blanks, "- " or "? ".
  Status item(const Value& value, std::size_t indent, std::size_t depth) {
    if (is_inline(value)) {
      TAVRO_TRY(inline_text(value, depth));
      out_ += '\n';
      return {};
    }
    // `depth` counts the collections around this one: at 127 this is the 128th level and passes,
    // at 128 it fails. The check also bounds the recursion.
    if (depth + 1 > kMaxDepth) return fail(WriteError::TooDeep);
    if (const Sequence* items = value.as_sequence()) {
      for (std::size_t i = 0; i < items->size(); ++i) {
        // The first item continues the line already begun. A sequence holding the sequence 1, 2
        // gives "- - 1" and then "  - 2".
        if (i > 0) pad(indent);
        out_ += "- ";
        TAVRO_TRY(item((*items)[i], indent + 2, depth + 1));
      }
      return {};
    }
    bool first = true;
    for (const auto& entry : *value.as_mapping()) {
      if (!first) pad(indent);
      first = false;
      TAVRO_TRY(pair(entry, indent, depth + 1));
    }
    return {};
  }

  // `depth` already includes the mapping itself, so key and value are written with it unchanged.
  Status pair(const MappingEntry& entry, std::size_t indent, std::size_t depth) {
    const std::size_t key_start = out_.size();
    bool implicit = is_inline(entry.key);
    if (implicit) {
      TAVRO_TRY(inline_text(entry.key, depth));
      // The key is written first and then measured, because quotes and escapes count: 300 "!"
      // become 1202 bytes as \x21 escapes. A key that is too long is cut off again and rewritten
      // after "? ".
      implicit = out_.size() - key_start <= kMaxImplicitKeyBytes;
      if (!implicit) out_.resize(key_start);
    }
    if (!implicit) {
      out_ += "? ";
      TAVRO_TRY(item(entry.key, indent + 2, depth));
      // The key's item has ended its line, so the colon lands in the same column as the question
      // mark.
      pad(indent);
    }
    out_ += ':';
    if (is_inline(entry.value)) {
      out_ += ' ';
      TAVRO_TRY(inline_text(entry.value, depth));
      out_ += '\n';
      return {};
    }
    out_ += '\n';
    return block(entry.value, indent + 2, depth);
  }

  // Adds no line break, because a key is followed by its colon on the same line.
  Status inline_text(const Value& value, std::size_t depth) {
    switch (value.kind()) {
      case Value::Kind::Null:
        out_ += "null";
        return {};
      case Value::Kind::Bool:
        out_ += *value.as_bool() ? "true" : "false";
        return {};
      case Value::Kind::Int:
        out_ += int_text(*value.as_int());
        return {};
      case Value::Kind::Float:
        out_ += float_text(*value.as_float());
        return {};
      case Value::Kind::String: {
        const auto text = string_text(*value.as_string());
        if (!text) return fail(WriteError::InvalidUtf8);
        out_ += *text;
        return {};
      }
      case Value::Kind::Sequence:
      case Value::Kind::Mapping:
        // An empty collection counts as a level too, although nothing is nested in it.
        if (depth + 1 > kMaxDepth) return fail(WriteError::TooDeep);
        out_ += value.kind() == Value::Kind::Sequence ? "[]" : "{}";
        return {};
      case Value::Kind::Tagged: {
        const auto wide = wide_integer_text(*value.as_tagged());
        if (!wide) return fail(WriteError::TaggedValue);
        out_ += *wide;
        return {};
      }
    }
    return {};
  }

  void pad(std::size_t indent) { out_.append(indent, ' '); }

  std::string out_;
};

}  // namespace

Result<std::string, WriteError> write(const Value& value, std::size_t indent) {
  Writer writer;
  TAVRO_TRY(writer.block(value, indent, 0));
  return writer.take();
}

}  // namespace tavro::yaml
