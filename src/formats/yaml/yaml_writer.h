// Writes a value as block-style YAML. The output is a stored-file contract:
// restores re-write a document and compare its hash with the one recorded when
// it was applied, so the format below is frozen.
//
// - LF line breaks, two blanks per level, a line break after every line, no
//   document markers, no comments, no tags, anchors or aliases;
// - a mapping pair is "key: value"; a collection value starts on the next line,
//   two blanks deeper (block sequences are indented under their key too);
// - a sequence item is "- item"; a collection item starts on the same line;
// - a key that is a non-empty collection, or longer than 1024 bytes, is
//   written as "? key" and ": value";
// - empty collections are {} and [], null is null, booleans true and false;
// - strings as scalar_text.h spells them.
#pragma once

#include <cstddef>
#include <string>

#include "core/result.h"
#include "formats/yaml/yaml_value.h"

namespace tavro::yaml {

enum class WriteError {
  TaggedValue,  // tags are never written
  InvalidUtf8,  // a string that is not valid UTF-8
  TooDeep,      // nested deeper than the reader accepts (kMaxDepth)
};

// The value's lines, each starting with `indent` blanks: the form the value has
// as a block node at that indentation. A sequence gives "- " lines, a mapping
// "key: value" lines, a scalar or empty collection one line.
Result<std::string, WriteError> write(const Value& value, std::size_t indent = 0);

}  // namespace tavro::yaml
