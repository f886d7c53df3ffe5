// Reads one YAML document into a value tree, on libyaml's event parser.
//
// Plain scalars resolve by the YAML 1.2 core schema; quoted scalars and scalars
// tagged "!" are strings; the tags str, int, float, bool, null, seq and map of
// tag:yaml.org,2002: are applied as types; any other tag is kept on the value it
// tags. An integer that does not fit 64 bits keeps its text under the int tag
// (kWideIntegerTag). Aliases are expanded into copies of the anchored value. Merge keys ("<<")
// get no special meaning.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/yaml/yaml_value.h"

namespace tavro::yaml {

struct ReadOptions {
  // Collections nested deeper than this are refused (aliases included).
  std::size_t max_depth = kMaxDepth;
  // What all aliases together may expand to: values copied, and bytes of
  // scalar text copied. A small file must not grow without bound in memory.
  std::size_t max_alias_nodes = 100'000;
  std::size_t max_alias_bytes = 16u << 20;
};

struct ReadError {
  enum class Kind {
    Syntax,             // not well-formed YAML (libyaml refused it)
    MultipleDocuments,  // a second document in the text
    DuplicateKey,       // a mapping holds the same key twice
    TooDeep,            // nesting beyond max_depth
    AliasBudget,        // aliases expand beyond the budget
    UndefinedAlias,     // an alias to no (finished) anchor
    TagMismatch,        // a standard tag on a value it does not fit ("!!int abc")
  };
  Kind kind = Kind::Syntax;
  std::size_t line = 0;    // 1-based; 0 when no position is known
  std::size_t column = 0;  // 1-based, in characters
  // A position-only text ("invalid YAML at line 2, column 5"): never libyaml's
  // message nor the content, since settings files hold keys.
  std::string message() const;
};

// Exactly one document: a text without any (empty, or only comments) reads as
// null; a second document is an error. Leading U+FEFF characters are skipped.
Result<Value, ReadError> read(std::string_view text, const ReadOptions& options = {});

}  // namespace tavro::yaml
