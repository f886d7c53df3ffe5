// A TOML document that is edited in place: every byte that an edit does not
// touch stays as the user wrote it (comments, blank lines, key order, quoting,
// line breaks). toml++ checks the text as read and after every edit; an edit
// whose result does not read back as intended fails and leaves the document as
// it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/local_error.h"
#include "core/result.h"

namespace tavro::toml_edit {

namespace detail {
struct Node;
struct State;
}  // namespace detail

// A path of unquoted keys from the top-level table: {"model_providers", "tavro_connect"}.
using Path = std::vector<std::string>;

// What the program writes: a string (always as a basic string, escaped), an
// integer or a boolean.
using Scalar = std::variant<std::string, std::int64_t, bool>;

enum class ItemKind { String, Integer, Float, Boolean, DateTime, Array, Table, ArrayOfTables };

// How a table came to be in the text.
enum class TableKind {
  Root,          // the top-level table
  Standard,      // [name] header of its own
  Implicit,      // no header of its own, only sub-table headers: [name.sub]
  Dotted,        // made by dotted keys: name.key = 1
  Inline,        // name = { key = 1 }
  ArrayElement,  // one [[name]] element
};

// A look-up result: a view into a Document, valid until the document is edited,
// moved or destroyed.
class Item {
 public:
  explicit Item(const detail::Node* node) : node_(node) {}

  ItemKind kind() const;
  bool is_table() const { return kind() == ItemKind::Table; }  // of any table kind
  // Meaningful for tables only.
  TableKind table_kind() const;

  // The value when the item is of that kind; strings decoded from any of the four forms.
  std::optional<std::string_view> as_string() const;
  std::optional<std::int64_t> as_integer() const;
  std::optional<bool> as_boolean() const;

  // Entries of a table in document order (where each is first named); empty for
  // other items.
  std::vector<std::string_view> keys() const;
  // Entries of a table, elements of an array or of an array of tables.
  std::size_t size() const;
  // The entry under a key (compared after unquoting); none for other items.
  std::optional<Item> get(std::string_view key) const;
  std::optional<Item> find(const Path& path) const;

  // The editor's own node, for its tests and fuzz target.
  const detail::Node& node() const { return *node_; }

 private:
  const detail::Node* node_;
};

// How a value that already exists is replaced.
enum class Replace {
  // Keeps the blanks after `=` and what follows the value on its line (a comment).
  KeepDecoration,
  // Writes `key = value` anew after the key; a comment after the old value is dropped.
  Whole,
};

using Entries = std::vector<std::pair<std::string, Scalar>>;

class Document {
 public:
  // An empty text is an empty document. Errors name a position only, never text.
  static Result<Document, TomlError> parse(std::string_view text);

  const std::string& text() const;
  Item root() const;
  std::optional<Item> find(const Path& path) const;

  // Edits. Each one either succeeds completely or fails with a local error
  // string and leaves the document unchanged. A path that runs through a value or
  // an array of tables is refused ("invalid_config: ..."); a result that toml++
  // does not read back as intended fails with "toml_edit_failed: ...".

  // Sets a value: an existing value is replaced in `style`; a table or array of
  // tables there is replaced whole; a missing key is appended at the end of its
  // table's key area; missing tables on the way are created as inline tables.
  Status set(const Path& path, const Scalar& value, Replace style = Replace::KeepDecoration);
  // Sets `to` to a copy of the value (its text) at `from`, as `set` does.
  Status copy_value(const Path& from, const Path& to, Replace style = Replace::KeepDecoration);
  // Removes the item in all its forms (its line, header and sub-tables, dotted
  // keys, inline entry). A missing item is no error.
  Status remove(const Path& path);
  // Creates an empty standard table with its header when the path holds nothing;
  // a table that exists (not inline) is left as it is.
  Status ensure_table(const Path& path);
  // Creates a standard table with these keys in this order, replacing whatever
  // the path held whole (a former [header] keeps its place in the file).
  Status set_table(const Path& path, const Entries& entries);
  // Gives the item at `path` the key `new_key` in every place that names it,
  // keeping its body and position.
  Status rename(const Path& path, std::string_view new_key);

  // The parsed text behind the document, for the editor's tests and fuzz target.
  // Copies of a Document share it; an edit gives the edited copy a new one.
  std::shared_ptr<const detail::State> state() const { return state_; }

 private:
  explicit Document(std::shared_ptr<const detail::State> state) : state_(std::move(state)) {}
  Status commit(Result<std::shared_ptr<const detail::State>> next);

  std::shared_ptr<const detail::State> state_;
};

// Text forms that the editor writes: a key bare when it can be, else a basic
// string; a basic string with `"`, `\` and control characters escaped. Both
// refuse text that is not valid UTF-8.
Result<std::string> format_key(std::string_view key);
Result<std::string> format_basic_string(std::string_view text);
Result<std::string> format_scalar(const Scalar& value);
// A path for messages: keys joined by ".", quoted where needed.
std::string describe_path(const Path& path);

}  // namespace tavro::toml_edit
