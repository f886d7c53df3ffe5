/*
 * Reads one YAML document into a Value, using libyaml for the syntax and the core schema for plain
 * scalars. read pulls events one at a time and passes them to TreeBuilder, which stores nodes in
 * an arena and joins each to its parent once it is complete. Sizes and depths are added up on the
 * way, so limits on nesting and alias expansion are enforced before a value tree exists. Only
 * after the end of the stream does finish turn the arena into Values, and duplicate keys are found
 * at that point. Errors carry a kind and a position, with no content from the text.
 */
#include "formats/yaml/yaml_reader.h"

#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formats/yaml/yaml_core_schema.h"

namespace tavro::yaml {

// Builds a mapping from pairs whose keys must be unique, without the linear
// search of Mapping::set for large mappings.
class MappingBuilder {
 public:
  // False (and nothing added) when the key is already there.
  bool add(Value key, Value value) {
    auto& entries = mapping_.entries_;
    const std::size_t hash = hash_value(key);
    // Small mappings are searched directly. The index is built once, when a key is added to a
    // mapping that already has 16 entries, and from then on it gains an item with every entry
    // pushed, so both stay in step.
    if (entries.size() < kIndexFrom) {
      if (mapping_.index_of(key) >= 0) return false;
    } else {
      if (index_.empty()) {
        for (std::size_t i = 0; i < entries.size(); ++i) index_.emplace(hash_value(entries[i].key), i);
      }
      auto [first, last] = index_.equal_range(hash);
      for (auto it = first; it != last; ++it) {
        // Different keys can share a hash, so a match in the index still needs the full
        // comparison.
        if (entries[it->second].key == key) return false;
      }
      // The new entry's index is the current size, so this has to come before the push_back.
      index_.emplace(hash, entries.size());
    }
    entries.push_back(MappingEntry{std::move(key), std::move(value)});
    return true;
  }

  Mapping take() { return std::move(mapping_); }

 private:
  static constexpr std::size_t kIndexFrom = 16;
  Mapping mapping_;
  std::unordered_multimap<std::size_t, std::size_t> index_;
};

namespace {

constexpr std::string_view kStandardTagPrefix = "tag:yaml.org,2002:";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
};

Position position_of(const yaml_mark_t& mark) { return {mark.line + 1, mark.column + 1}; }

ReadError error_at(ReadError::Kind kind, Position position) { return ReadError{kind, position.line, position.column}; }

// Line and column (in characters) of a byte offset, for libyaml's encoding
// errors, which carry an offset only.
Position position_of_offset(std::string_view text, std::size_t offset) {
  Position position{1, 1};
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      ++position.line;
      position.column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      ++position.column;
    }
  }
  return position;
}

// Repeated marks are all removed. Offsets reported later are relative to the shortened text, so
// that same text has to be used to turn them into positions.
std::string_view after_byte_order_marks(std::string_view text) {
  while (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// libyaml gives a null pointer for a missing tag or anchor, which becomes the empty view. The view
// borrows the event's memory and ends with the event.
std::string_view view_of(const yaml_char_t* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

using ScalarResult = Result<Value, ReadError::Kind>;

// An integer beyond 64 bits is kept as its own text, so that the document
// around it still reads and the value is written back as it was.
Value integer_value(const CoreInt& integer, std::string_view text) {
  if (integer.fits) return Value(integer.value);
  return Value(Tagged(std::string(kWideIntegerTag), std::string(text)));
}

// The order matters: 12 is also a valid float, so integers are tried first, and a text that
// matches nothing is a string. An empty plain scalar is null.
ScalarResult resolve_plain(std::string_view text) {
  if (is_core_null(text)) return Value();
  if (auto flag = core_bool(text)) return Value(*flag);
  if (auto integer = core_int(text)) return integer_value(*integer, text);
  if (auto number = core_float(text)) return Value(*number);
  return Value(std::string(text));
}

// A scalar with the tag `tag` (empty when it has none).
ScalarResult resolve_scalar(std::string_view text, std::string_view tag, bool plain) {
  if (tag.empty()) return plain ? resolve_plain(text) : ScalarResult(Value(std::string(text)));
  // The lone ! turns off plain resolution: ! 12 is the string 12.
  if (tag == "!") return Value(std::string(text));
  // A standard tag decides the type even for quoted text, so !!int "12" is the integer 12 and
  // !!float 12 is a float. Standard names not listed here fall through and are kept like a custom
  // tag.
  if (tag.substr(0, kStandardTagPrefix.size()) == kStandardTagPrefix) {
    const std::string_view name = tag.substr(kStandardTagPrefix.size());
    const auto mismatch = fail(ReadError::Kind::TagMismatch);
    if (name == "str") return Value(std::string(text));
    if (name == "null") return is_core_null(text) ? ScalarResult(Value()) : mismatch;
    if (name == "bool") {
      const auto flag = core_bool(text);
      return flag ? ScalarResult(Value(*flag)) : mismatch;
    }
    if (name == "int") {
      const auto integer = core_int(text);
      if (!integer) return mismatch;
      return integer_value(*integer, text);
    }
    if (name == "float") {
      const auto number = core_float(text);
      return number ? ScalarResult(Value(*number)) : mismatch;
    }
    if (name == "seq" || name == "map") return mismatch;
  }
  // A tag of its own: kept, on the value the text has without it.
  auto inner = resolve_scalar(text, {}, plain);
  // The inner call has an empty tag, so it recurses once only. With a custom tag !x, the plain
  // text 12 becomes a tagged integer and the quoted "12" a tagged string.
  if (!inner) return inner;
  return Value(Tagged(std::string(tag), std::move(inner).value()));
}

// The tag a collection keeps (empty for none), or a mismatch of a standard tag.
Result<std::string, ReadError::Kind> collection_tag(std::string_view tag, bool is_mapping) {
  if (tag.empty() || tag == "!") return std::string();
  if (tag.substr(0, kStandardTagPrefix.size()) == kStandardTagPrefix) {
    const std::string_view name = tag.substr(kStandardTagPrefix.size());
    // A tag that only repeats the collection's own type is dropped. A core tag of another type is
    // a mismatch, and other tags are kept for with_tag.
    if (name == (is_mapping ? "map" : "seq")) return std::string();
    if (name == "str" || name == "null" || name == "bool" || name == "int" || name == "float" || name == "seq" ||
        name == "map") {
      return fail(ReadError::Kind::TagMismatch);
    }
  }
  return std::string(tag);
}

class Parser {
 public:
  explicit Parser(std::string_view text) {
    static const unsigned char kEmpty[] = "";
    yaml_parser_initialize(&parser_);
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    // libyaml requires a non-null input pointer, which an empty view may not have. It keeps the
    // pointer without copying the bytes, so the text has to outlive the parser.
    yaml_parser_set_input_string(&parser_, text.empty() ? kEmpty : reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
  }
  ~Parser() { yaml_parser_delete(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  yaml_parser_t* get() { return &parser_; }

 private:
  yaml_parser_t parser_{};
};

class Event {
 public:
  Event() = default;
  ~Event() {
    if (filled_) yaml_event_delete(&event_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Call this once per Event: a second call would overwrite an event that has not been deleted.
  // After a failure there is nothing to delete, which filled_ records.
  bool next(yaml_parser_t* parser) {
    filled_ = yaml_parser_parse(parser, &event_) != 0;
    return filled_;
  }
  const yaml_event_t& get() const { return event_; }

 private:
  yaml_event_t event_{};
  bool filled_ = false;
};

// The position libyaml gives for its failure; never its message, which may
// quote the content.
ReadError libyaml_error(yaml_parser_t* parser, std::string_view text) {
  switch (parser->error) {
    case YAML_READER_ERROR:
      return error_at(ReadError::Kind::Syntax, position_of_offset(text, parser->problem_offset));
    case YAML_SCANNER_ERROR:
    case YAML_PARSER_ERROR:
      return error_at(ReadError::Kind::Syntax, position_of(parser->problem_mark));
    default:
      return ReadError{};
  }
}

// Events become an arena of nodes in which an alias is a reference to its
// anchored node; the value tree is built from it once the budget is known to
// hold, so that an anchored value is never copied more often than it is used.
class TreeBuilder {
 public:
  explicit TreeBuilder(const ReadOptions& options) : options_(options) {}

  Result<void, ReadError> on_event(const yaml_event_t& event) {
    const Position position = position_of(event.start_mark);
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        if (++documents_ > 1) return fail(error_at(ReadError::Kind::MultipleDocuments, position));
        return {};
      case YAML_SCALAR_EVENT:
        return on_scalar(event, position);
      case YAML_SEQUENCE_START_EVENT:
        return on_collection_start(Node::Type::Sequence, view_of(event.data.sequence_start.tag),
                                   view_of(event.data.sequence_start.anchor), position);
      case YAML_MAPPING_START_EVENT:
        return on_collection_start(Node::Type::Mapping, view_of(event.data.mapping_start.tag),
                                   view_of(event.data.mapping_start.anchor), position);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        return on_collection_end();
      case YAML_ALIAS_EVENT:
        return on_alias(view_of(event.data.alias.anchor), position);
      default:
        return {};
    }
  }

  Result<Value, ReadError> finish() {
    // A stream with no document, such as an empty text or one with only comments, reads as null.
    if (!root_) return Value();
    return materialize(*root_, true);
  }

 private:
  struct Node {
    enum class Type { Scalar, Sequence, Mapping, Alias };
    Type type = Type::Scalar;
    bool anchored = false;
    Value scalar;                       // Scalar: the resolved value
    std::string tag;                    // Sequence, Mapping: a kept tag, empty for none
    // Links between nodes are indices, because arena_ moves its nodes when it grows. For the same
    // reason a Node reference must not be used after the next new_node.
    std::vector<std::size_t> children;  // Sequence: items; Mapping: key, value, key, value, ...
    std::size_t target = 0;             // Alias: the anchored node
    Position position;
    // Expanded means that aliases count at the full size of their target. [1, [2]] has nodes = 4
    // and height = 2; a scalar has nodes = 1 and height = 0.
    std::size_t nodes = 1;   // values in the expanded subtree
    std::size_t bytes = 0;   // scalar bytes in the expanded subtree
    std::size_t height = 0;  // collection levels in the expanded subtree
  };

  struct Open {
    std::size_t node;
    std::string anchor;
  };

  Result<void, ReadError> on_scalar(const yaml_event_t& event, Position position) {
    const auto& scalar = event.data.scalar;
    // The length comes from the event because a scalar may contain a zero byte.
    const std::string_view text(reinterpret_cast<const char*>(scalar.value), scalar.length);
    auto value = resolve_scalar(text, view_of(scalar.tag), scalar.style == YAML_PLAIN_SCALAR_STYLE);
    if (!value) return fail(error_at(value.error(), position));
    Node& node = new_node(Node::Type::Scalar, position);
    node.scalar = std::move(value).value();
    node.bytes = text.size();
    attach(arena_.size() - 1, view_of(scalar.anchor));
    return {};
  }

  Result<void, ReadError> on_collection_start(Node::Type type, std::string_view tag, std::string_view anchor,
                                              Position position) {
    // The limit is tested before the node is made: with max_depth = 2, the third bracket of [[[
    // fails.
    if (open_.size() + 1 > options_.max_depth) return fail(error_at(ReadError::Kind::TooDeep, position));
    auto kept = collection_tag(tag, type == Node::Type::Mapping);
    if (!kept) return fail(error_at(kept.error(), position));
    new_node(type, position).tag = std::move(kept).value();
    open_.push_back(Open{arena_.size() - 1, std::string(anchor)});
    return {};
  }

  Result<void, ReadError> on_collection_end() {
    // The entry is popped before attach, which takes the top of open_ as the parent. It is moved
    // out first because its anchor is still needed. libyaml pairs start and end events, so open_
    // is not empty here.
    Open open = std::move(open_.back());
    open_.pop_back();
    Node& node = arena_[open.node];
    std::size_t height = 0;
    for (std::size_t child : node.children) {
      // Since an alias child brings its target's totals, nested aliases multiply. With &a [x, x]
      // at 3 nodes, &b [*a, *a] has 1 + 3 + 3 = 7, and every *b then costs 7.
      node.nodes += arena_[child].nodes;
      node.bytes += arena_[child].bytes;
      height = std::max(height, arena_[child].height);
    }
    node.height = height + 1;
    attach(open.node, open.anchor);
    return {};
  }

  Result<void, ReadError> on_alias(std::string_view anchor, Position position) {
    const auto found = anchors_.find(std::string(anchor));
    if (found == anchors_.end()) return fail(error_at(ReadError::Kind::UndefinedAlias, position));
    const std::size_t target = found->second;
    // These are copied out because new_node below may move the arena, which would leave a
    // reference to the target dangling.
    const std::size_t nodes = arena_[target].nodes;
    const std::size_t bytes = arena_[target].bytes;
    const std::size_t height = arena_[target].height;
    // The budget is shared by all aliases of the document and charged at each use, before anything
    // is copied.
    alias_nodes_ += nodes;
    alias_bytes_ += bytes;
    if (alias_nodes_ > options_.max_alias_nodes || alias_bytes_ > options_.max_alias_bytes) {
      return fail(error_at(ReadError::Kind::AliasBudget, position));
    }
    // The alias's value sits below the collections now open, so their count and its height add up.
    // This also bounds the recursion in materialize.
    if (open_.size() + height > options_.max_depth) return fail(error_at(ReadError::Kind::TooDeep, position));
    Node& node = new_node(Node::Type::Alias, position);
    node.target = target;
    node.nodes = nodes;
    node.bytes = bytes;
    node.height = height;
    attach(arena_.size() - 1, {});
    return {};
  }

  Node& new_node(Node::Type type, Position position) {
    Node& node = arena_.emplace_back();
    node.type = type;
    node.position = position;
    return node;
  }

  // A finished node joins its parent; its anchor becomes usable only now, so
  // an alias inside the anchored value itself is undefined.
  void attach(std::size_t index, std::string_view anchor) {
    if (open_.empty()) {
      root_ = index;
    } else {
      arena_[open_.back().node].children.push_back(index);
    }
    if (!anchor.empty()) {
      arena_[index].anchored = true;
      // Reusing an anchor name replaces the entry. Aliases already read hold the index of the
      // earlier node and keep its value.
      anchors_[std::string(anchor)] = index;
    }
  }

  // Nodes reached through an anchor are copied (an alias may need them again);
  // all others are used once and are moved.
  Result<Value, ReadError> materialize(std::size_t index, bool may_move) {
    Node& node = arena_[index];
    // Once false, may_move stays false for the whole subtree: a child without an anchor inside an
    // anchored list is still needed again by the list's aliases.
    may_move = may_move && !node.anchored;
    switch (node.type) {
      case Node::Type::Scalar:
        return may_move ? std::move(node.scalar) : node.scalar;
      case Node::Type::Alias:
        // An alias cannot carry an anchor itself, so the target is a real node and one step is
        // enough.
        return materialize(node.target, false);
      case Node::Type::Sequence: {
        Sequence items;
        items.reserve(node.children.size());
        for (std::size_t child : node.children) {
          TAVRO_ASSIGN(Value item, materialize(child, may_move));
          items.push_back(std::move(item));
        }
        return with_tag(node, Value(std::move(items)));
      }
      case Node::Type::Mapping: {
        MappingBuilder builder;
        for (std::size_t i = 0; i + 1 < node.children.size(); i += 2) {
          TAVRO_ASSIGN(Value key, materialize(node.children[i], may_move));
          TAVRO_ASSIGN(Value value, materialize(node.children[i + 1], may_move));
          // Keys are compared as resolved values, after aliases are expanded, so 1 and 0x1 in one
          // mapping are duplicates. A << key gets no merge treatment and is an ordinary string.
          if (!builder.add(std::move(key), std::move(value))) {
            // The key was moved away, but its node still holds the position.
            return fail(error_at(ReadError::Kind::DuplicateKey, arena_[node.children[i]].position));
          }
        }
        return with_tag(node, Value(builder.take()));
      }
    }
    return Value();
  }

  static Value with_tag(const Node& node, Value value) {
    if (node.tag.empty()) return value;
    return Value(Tagged(node.tag, std::move(value)));
  }

  // Held by reference, so the options have to outlive the builder.
  const ReadOptions& options_;
  std::vector<Node> arena_;
  std::vector<Open> open_;
  std::unordered_map<std::string, std::size_t> anchors_;
  std::optional<std::size_t> root_;
  std::size_t documents_ = 0;
  std::size_t alias_nodes_ = 0;
  std::size_t alias_bytes_ = 0;
};

}  // namespace

std::string ReadError::message() const {
  std::string what;
  switch (kind) {
    case Kind::Syntax:
      what = "invalid YAML";
      break;
    case Kind::MultipleDocuments:
      what = "more than one YAML document";
      break;
    case Kind::DuplicateKey:
      what = "duplicate key in YAML mapping";
      break;
    case Kind::TooDeep:
      what = "YAML nested too deeply";
      break;
    case Kind::AliasBudget:
      what = "YAML aliases expand too far";
      break;
    case Kind::UndefinedAlias:
      what = "YAML alias without anchor";
      break;
    case Kind::TagMismatch:
      what = "YAML value does not match its tag";
      break;
  }
  if (line == 0) return what;
  return what + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

Result<Value, ReadError> read(std::string_view text, const ReadOptions& options) {
  text = after_byte_order_marks(text);
  Parser parser(text);
  TreeBuilder builder(options);
  while (true) {
    // A fresh Event per round frees the previous one, also on an early return. The builder copies
    // the text, tags and anchors it keeps, because views into the event end here.
    Event event;
    if (!event.next(parser.get())) return fail(libyaml_error(parser.get(), text));
    if (event.get().type == YAML_STREAM_END_EVENT) break;
    TAVRO_TRY(builder.on_event(event.get()));
  }
  return builder.finish();
}

}  // namespace tavro::yaml
