// Every edit kind on every table form, with the exact bytes it must give.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "formats/toml/toml_document.h"
#include "formats/toml/toml_state.h"

namespace tavro::toml_edit {
namespace {

// One edit and its outcome. The whole text is compared with after, so a case also fails when bytes
// far from the edit change.
struct Case {
  const char* name;
  std::string before;
  std::function<Status(Document&)> edit;
  std::string after;
};

// For edits that must succeed; refusals have their own loop further down. A failed ASSERT returns
// from this function, so the cases left in the list are skipped.
void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Document::parse(c.before);
    ASSERT_TRUE(doc.ok()) << doc.error().description();
    const Status status = c.edit(*doc);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(doc->text(), c.after);
    // The result reads again as it was written.
    auto again = Document::parse(doc->text());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->text(), c.after);
  }
}

// This helper and those below delay a Document call until run_cases has parsed the text. They
// capture by value, since their parameters are gone by the time the lambda runs.
auto set(Path path, Scalar value, Replace style = Replace::KeepDecoration) {
  return [=](Document& doc) { return doc.set(path, value, style); };
}
auto remove(Path path) {
  return [=](Document& doc) { return doc.remove(path); };
}
auto ensure_table(Path path) {
  return [=](Document& doc) { return doc.ensure_table(path); };
}
// The entries are the complete new content of the table, not additions to it.
auto set_table(Path path, Entries entries) {
  return [=](Document& doc) { return doc.set_table(path, entries); };
}
// The key replaces the last component of the path; the parents stay as they are.
auto rename(Path path, std::string key) {
  return [=](Document& doc) { return doc.rename(path, key); };
}
auto copy_value(Path from, Path to, Replace style = Replace::KeepDecoration) {
  return [=](Document& doc) { return doc.copy_value(from, to, style); };
}

// A string, not the integer 1. It fills the value where a test is about the path.
const std::string kOne = "1";

// Only the bytes of the value change. The new string gets double quotes even where the old one had
// single ones, so k = 'v' # c set to w becomes k = "w" # c. A value over several lines is replaced
// as one, and the comment after its closing bracket then follows the new short value.
TEST(TomlEdit, ReplacesAValueKeepingItsDecoration) {
  run_cases({
      {"comment after the value stays", "model = \"old\"   # the default\nx = 1\n", set({"model"}, "new"),
       "model = \"new\"   # the default\nx = 1\n"},
      {"spacing around = stays", "sandbox_mode    =    'read-only'\n", set({"sandbox_mode"}, "workspace-write"),
       "sandbox_mode    =    \"workspace-write\"\n"},
      {"in a standard table", "[profiles.fast]\nmodel = \"a\" # fast\n", set({"profiles", "fast", "model"}, "b"),
       "[profiles.fast]\nmodel = \"b\" # fast\n"},
      {"in a dotted table", "site.visits = 1  # so far\n", set({"site", "visits"}, std::int64_t{2}),
       "site.visits = 2  # so far\n"},
      {"in an inline table", "a = { x = 1, y = 2 }\n", set({"a", "y"}, true), "a = { x = 1, y = true }\n"},
      {"a multi-line value", "args = [\n  \"a\",\n  \"b\",\n] # c\nz = 1\n", set({"args"}, "x"),
       "args = \"x\" # c\nz = 1\n"},
      {"a CRLF file", "a = 1\r\n[t]\r\nk = 'v' # c\r\n", set({"t", "k"}, "w"), "a = 1\r\n[t]\r\nk = \"w\" # c\r\n"},
      {"an inline table value gives way", "p = { a = 1 } # c\n", set({"p"}, "s"), "p = \"s\" # c\n"},
      {"quoted key", "[profiles.\"deep work\"]\nmodel = \"a\"\n", set({"profiles", "deep work", "model"}, "b"),
       "[profiles.\"deep work\"]\nmodel = \"b\"\n"},
      {"a multi-line string", "k = \"\"\"\none\ntwo\"\"\"  # c\nz = 1\n", set({"k"}, "v"), "k = \"v\"  # c\nz = 1\n"},
  });
}

// Whole rewrites from the key to the end of the line: one space on each side of = and no comment,
// so an indented k=1#c set to 2 becomes k = 2 at the same indentation. In an inline table the
// space before the comma lies outside the replaced part and stays.
TEST(TomlEdit, ReplacesAValueWhole) {
  run_cases({
      {"comment is dropped", "api_key   =   \"old\"   # note\nx = 1\n", set({"api_key"}, "new", Replace::Whole),
       "api_key = \"new\"\nx = 1\n"},
      {"in an inline table", "a = { x   =   1 , y = 2 }\n", set({"a", "x"}, std::int64_t{5}, Replace::Whole),
       "a = { x = 5 , y = 2 }\n"},
      {"indentation of the key stays", "[t]\n  k=1#c\n", set({"t", "k"}, std::int64_t{2}, Replace::Whole),
       "[t]\n  k = 2\n"},
  });
}

// A new key goes right after the last key of its table, ahead of blank lines and comments that may
// belong to the next header. A top-level key has to come before the first header, or it would be
// read as a key of that table. New lines take over the file's line break and the indentation of
// the table's keys.
TEST(TomlEdit, AppendsAKeyAtTheEndOfItsTablesKeyArea) {
  // A dotted table's key repeats the prefix as written, so below [s] the path s.set.LANG becomes
  // set.LANG. A table known only through [a.b] first gets its own [a] header. When a table gives
  // way to a value its parent must survive, hence [profiles] with fast = "v". The BOM literal is
  // split because the a after \xBF would otherwise be read as another hex digit.
  run_cases({
      {"top level before the first table", "a = 1\n\n[t]\nx = 1\n", set({"b"}, std::int64_t{2}),
       "a = 1\nb = 2\n\n[t]\nx = 1\n"},
      {"standard table, not inside the next one", "[t]\nx = 1\n# commented = out\n\n[u]\n",
       set({"t", "y"}, std::int64_t{2}), "[t]\nx = 1\ny = 2\n# commented = out\n\n[u]\n"},
      {"table without keys", "[t]\n[u]\n", set({"t", "y"}, std::int64_t{2}), "[t]\ny = 2\n[u]\n"},
      {"the file's own line break", "a = 1\r\n[t]\r\n", set({"t", "b"}, std::int64_t{2}), "a = 1\r\n[t]\r\nb = 2\r\n"},
      {"no final line break stays so", "a = 1", set({"b"}, std::int64_t{2}), "a = 1\nb = 2"},
      {"empty file", "", set({"a"}, std::int64_t{1}), "a = 1\n"},
      {"only comments", "# hello\n", set({"a"}, std::int64_t{1}), "# hello\na = 1\n"},
      {"no top-level keys yet", "# about t\n[t]\n", set({"a"}, std::int64_t{1}), "a = 1\n\n# about t\n[t]\n"},
      {"after a BOM", "\xEF\xBB\xBF[t]\n", set({"a"}, std::int64_t{1}),
       "\xEF\xBB\xBF"
       "a = 1\n\n[t]\n"},
      {"indentation of the table's keys", "[t]\n  x = 1\n", set({"t", "y"}, std::int64_t{2}),
       "[t]\n  x = 1\n  y = 2\n"},
      {"dotted table", "site.a = 1\nother = 2\n", set({"site", "b"}, std::int64_t{2}),
       "site.a = 1\nsite.b = 2\nother = 2\n"},
      {"dotted table in a section", "[s]\nset.PATH = \"/bin\"\nx = 1\n", set({"s", "set", "LANG"}, "C"),
       "[s]\nset.PATH = \"/bin\"\nset.LANG = \"C\"\nx = 1\n"},
      {"inline table", "a = { x = 1 }\n", set({"a", "y"}, std::int64_t{2}), "a = { x = 1, y = 2 }\n"},
      {"empty inline table", "a = {}\n", set({"a", "y"}, std::int64_t{2}), "a = { y = 2 }\n"},
      {"dotted table inside an inline table", "a = { b.c = 1 }\n", set({"a", "b", "d"}, std::int64_t{2}),
       "a = { b.c = 1, b.d = 2 }\n"},
      {"super-table after its sub-table", "[a.b]\nx = 1\n[a]\ny = 2\n", set({"a", "z"}, std::int64_t{3}),
       "[a.b]\nx = 1\n[a]\ny = 2\nz = 3\n"},
      {"implicit table gets its header", "x = 0\n[a.b]\nx = 1\n", set({"a", "k"}, std::int64_t{1}),
       "x = 0\n\n[a]\nk = 1\n\n[a.b]\nx = 1\n"},
      {"key that needs quotes", "", set({"a \"b\""}, true), "\"a \\\"b\\\"\" = true\n"},
      {"a table or array of tables gives way", "[a]\nx = 1\n\n[b]\n", set({"a"}, "v"), "a = \"v\"\n\n[b]\n"},
      {"a table gives way, its implicit parent stays", "[profiles.fast]\nmodel = \"m\"\n",
       set({"profiles", "fast"}, "v"), "[profiles]\nfast = \"v\"\n"},
      {"a dotted table gives way, its dotted parent stays", "a.b.c = 1\nz = 0\n", set({"a", "b"}, "x"),
       "a.b = \"x\"\nz = 0\n"},
      {"an array of tables gives way", "x = 1\n[[p]]\nn = 1\n[[p]]\n", set({"p"}, std::int64_t{2}), "x = 1\np = 2\n"},
  });
}

// Missing components become nested inline tables on one line, inside the deepest table that
// exists. With nothing there, providers.tavro.type starts at providers; with [providers] present,
// only tavro is created. A later set adds to such a table in place.
TEST(TomlEdit, CreatesInlineTablesAlongAMissingPath) {
  run_cases({
      {"from the top", "default_model = \"x\"\n", set({"providers", "tavro", "type"}, "openai_responses"),
       "default_model = \"x\"\nproviders = { tavro = { type = \"openai_responses\" } }\n"},
      {"under a standard table", "[providers]\n", set({"providers", "tavro", "type"}, "t"),
       "[providers]\ntavro = { type = \"t\" }\n"},
      {"under an inline table", "models = { a = { provider = \"x\" } }\n", set({"models", "b", "provider"}, "tavro"),
       "models = { a = { provider = \"x\" }, b = { provider = \"tavro\" } }\n"},
      {"then filled in", "providers = { tavro = { type = \"t\" } }\n", set({"providers", "tavro", "api_key"}, "k"),
       "providers = { tavro = { type = \"t\", api_key = \"k\" } }\n"},
  });
}

TEST(TomlEdit, WritesStringsAsEscapedBasicStrings) {
  run_cases({
      {"windows path", "", set({"command"}, "C:\\Program Files\\x.exe"),
       "command = \"C:\\\\Program Files\\\\x.exe\"\n"},
      {"quotes and controls", "", set({"s"}, std::string("say \"hi\"\n\t\x01\x7f\r\b\f")),
       "s = \"say \\\"hi\\\"\\n\\t\\u0001\\u007F\\r\\b\\f\"\n"},
      {"non-ASCII as it is", "", set({"s"}, "caf\xC3\xA9"), "s = \"caf\xC3\xA9\"\n"},
      {"integers and booleans plainly", "",
       [](Document& doc) -> Status {
         // The second set works on the document as the first one left it, so b lands below n.
         TAVRO_TRY(doc.set({"n"}, std::int64_t{-200000}));
         return doc.set({"b"}, false);
       },
       "n = -200000\nb = false\n"},
  });
}

// A table goes with its header, keys and sub-tables, even when another table stands between them,
// as [u] does between [t] and [t.s]. Comments above the next header stay, because they belong to
// that one. When the last table goes, the blank line before it goes too, and a file without a
// final line break still has none.
TEST(TomlEdit, RemovesAKeyOrTableInAnyForm) {
  // Commas must stay valid: taking y out of { x = 1, y = 2, z = 3 } removes one comma with it, and
  // taking out the only entry leaves {}. A dotted table can be scattered, so removing b drops both
  // b.c and b.e around d. A path to a missing key succeeds and changes nothing.
  run_cases({
      {"a line", "a = 1 # c\nb = 2\n", remove({"a"}), "b = 2\n"},
      {"the last line without a final break", "a = 1\nb = 2", remove({"b"}), "a = 1"},
      {"a multi-line value", "a = [\n  1,\n]\nb = 2\n", remove({"a"}), "b = 2\n"},
      {"a standard table, not the comments of the next", "a = 1\n\n[t]\nx = 1\n\n# about u\n[u]\ny = 2\n",
       remove({"t"}), "a = 1\n\n# about u\n[u]\ny = 2\n"},
      {"a table with scattered sub-tables", "[t]\nx = 1\n[u]\n[t.s]\ny = 1\n", remove({"t"}), "[u]\n"},
      {"the last table with its blank lines", "[m]\nk = 1\n\n[m.tavro]\nname = \"x\"\n", remove({"m", "tavro"}),
       "[m]\nk = 1\n"},
      {"the last table, no final break", "[m]\nk = 1\n\n[m.tavro]\nname = \"x\"", remove({"m", "tavro"}), "[m]\nk = 1"},
      {"a dotted table", "site.a = 1\nsite.b.c = 2\nz = 3\n", remove({"site"}), "z = 3\n"},
      {"a dotted key in a section", "[s]\nset.A = 1\nset.B = 2\n", remove({"s", "set", "A"}), "[s]\nset.B = 2\n"},
      {"an inline entry in the middle", "a = { x = 1, y = 2, z = 3 }\n", remove({"a", "y"}), "a = { x = 1, z = 3 }\n"},
      {"the first inline entry", "a = { x = 1, y = 2 }\n", remove({"a", "x"}), "a = { y = 2 }\n"},
      {"the only inline entry", "a = { x = 1 }\n", remove({"a", "x"}), "a = {}\n"},
      {"a dotted table inside an inline table", "a = { b.c = 1, d = 2, b.e = 3 }\n", remove({"a", "b"}),
       "a = { d = 2 }\n"},
      {"an array of tables with its sub-tables", "[[p]]\nx = 1\n[p.d]\ny = 1\n[[p]]\nx = 2\n[q]\n", remove({"p"}),
       "[q]\n"},
      {"an implicit table", "[a.b]\nx = 1\n[a.c]\n", remove({"a"}), ""},
      {"a missing key is no error", "a = 1\n", remove({"b", "c"}), "a = 1\n"},
      {"CRLF", "a = 1\r\nb = 2\r\n\r\n[t]\r\n", remove({"b"}), "a = 1\r\n\r\n[t]\r\n"},
  });
}

// A table that exists as standard, implicit or dotted is left alone, even if it has no header of
// its own. A new header goes after the last sub-table of its parent, so [a.new] follows [a.b], and
// before the comments of the next table. Blank lines set it apart where there are none yet.
TEST(TomlEdit, CreatesAnEmptyStandardTable) {
  run_cases({
      {"empty file", "", ensure_table({"model_providers"}), "[model_providers]\n"},
      {"after the top-level keys", "model = \"x\"\n", ensure_table({"model_providers"}),
       "model = \"x\"\n\n[model_providers]\n"},
      {"no final break", "a = 1", ensure_table({"t"}), "a = 1\n\n[t]"},
      {"exists: nothing changes", "[t]\nx = 1\n", ensure_table({"t"}), "[t]\nx = 1\n"},
      {"implicit exists: nothing changes", "[t.s]\n", ensure_table({"t"}), "[t.s]\n"},
      {"dotted exists: nothing changes", "t.x = 1\n", ensure_table({"t"}), "t.x = 1\n"},
      {"after the parent's subtree", "[a]\nx = 1\n\n[a.b]\n\n[c]\ny = 2\n", ensure_table({"a", "new"}),
       "[a]\nx = 1\n\n[a.b]\n\n[a.new]\n\n[c]\ny = 2\n"},
      {"before the comments of the next table", "[a]\nx = 1\n# about c\n[c]\n", ensure_table({"a", "new"}),
       "[a]\nx = 1\n\n[a.new]\n\n# about c\n[c]\n"},
      {"under a dotted table", "a.x = 1\n\n[z]\n", ensure_table({"a", "b"}), "a.x = 1\n\n[a.b]\n\n[z]\n"},
      {"after a super-table that follows its sub-table", "[a.b]\n[a]\ny = 2\n[c]\n", ensure_table({"a", "d"}),
       "[a.b]\n[a]\ny = 2\n\n[a.d]\n\n[c]\n"},
  });
}

// The token contains double quotes, so the expected body also checks that set_table escapes its
// strings.
const Entries kProvider = {{"name", "Tavro Connect"},
                           {"base_url", "https://gw.example/v1"},
                           {"wire_api", "responses"},
                           {"experimental_bearer_token", "sk-\"1\""},
                           {"requires_openai_auth", true}};
// kProvider as it must be written, in the same order and without a header. It ends in a line
// break, so the extra "\n" in a case is the blank line before the next table.
const std::string kProviderBody =
    "name = \"Tavro Connect\"\n"
    "base_url = \"https://gw.example/v1\"\n"
    "wire_api = \"responses\"\n"
    "experimental_bearer_token = \"sk-\\\"1\\\"\"\n"
    "requires_openai_auth = true\n";

// A standard table is replaced where it stood, losing its header comment, extra keys and
// sub-tables. A dotted or inline one cannot become a header in place, because the parent's keys
// after it would then fall into the new table. Its lines are removed and the header goes below the
// remaining keys, which is why k = 1 ends up above it. A missing parent gets no header.
TEST(TomlEdit, CreatesOrReplacesAStandardSubTable) {
  run_cases({
      {"new, after its parent", "[model_providers]\n\n[tui]\n",
       set_table({"model_providers", "tavro_connect"}, kProvider),
       "[model_providers]\n\n[model_providers.tavro_connect]\n" + kProviderBody + "\n[tui]\n"},
      {"new, parent missing", "a = 1\n", set_table({"model_providers", "tavro_connect"}, kProvider),
       "a = 1\n\n[model_providers.tavro_connect]\n" + kProviderBody},
      {"replaced in its place, sub-tables gone",
       "[model_providers.tavro_connect]  # ours\nname = \"Old\"\nextra = 1\n\n"
       "[model_providers.tavro_connect.headers]\nx = \"y\"\n\n[tui]\nz = 1\n",
       set_table({"model_providers", "tavro_connect"}, kProvider),
       "[model_providers.tavro_connect]\n" + kProviderBody + "\n[tui]\nz = 1\n"},
      {"replaces a dotted table", "[model_providers]\ntavro_connect.name = \"x\"\nother.name = \"y\"\n",
       set_table({"model_providers", "tavro_connect"}, kProvider),
       "[model_providers]\nother.name = \"y\"\n\n[model_providers.tavro_connect]\n" + kProviderBody},
      {"replaces an inline table", "[model_providers]\ntavro_connect = { name = \"x\" }\nk = 1\n",
       set_table({"model_providers", "tavro_connect"}, kProvider),
       "[model_providers]\nk = 1\n\n[model_providers.tavro_connect]\n" + kProviderBody},
      {"CRLF", "[m]\r\n", set_table({"m", "t"}, {{"a", std::int64_t{1}}}), "[m]\r\n\r\n[m.t]\r\na = 1\r\n"},
  });
}

// The name occurs in each header and dotted key that passes through the table, and all of them
// must change together: an unchanged [models.tavro_a.extra] would bring the old table back. Bodies
// and comments stay, and the new key is quoted when it needs to be, as "a b" does.
TEST(TomlEdit, RenamesATableKeepingItsBody) {
  run_cases({
      {"standard with sub-tables", "[models.tavro_a]  # mine\nprovider = \"tavro\"\n\n[models.tavro_a.extra]\nq = 1\n",
       rename({"models", "tavro_a"}, "tavro_b"),
       "[models.tavro_b]  # mine\nprovider = \"tavro\"\n\n[models.tavro_b.extra]\nq = 1\n"},
      {"inline", "models = { tavro_a = { provider = \"tavro\" }, x = 1 }\n", rename({"models", "tavro_a"}, "tavro_b"),
       "models = { tavro_b = { provider = \"tavro\" }, x = 1 }\n"},
      {"dotted", "models.tavro_a.provider = \"tavro\"\nmodels.tavro_a.model = \"m\"\n",
       rename({"models", "tavro_a"}, "tavro_b"), "models.tavro_b.provider = \"tavro\"\nmodels.tavro_b.model = \"m\"\n"},
      {"to a key that needs quotes", "[m.'a']\nk = 1\n", rename({"m", "a"}, "a b"), "[m.\"a b\"]\nk = 1\n"},
      {"an array of tables", "[[p]]\n[p.s]\n[[p]]\n", rename({"p"}, "q"), "[[q]]\n[q.s]\n[[q]]\n"},
      {"a value", "a = 1 # c\n", rename({"a"}, "b"), "b = 1 # c\n"},
  });
}

// The value is copied as it is written, not decoded and formatted again: 'lit' keeps its single
// quotes and the array its line breaks. The source's comment is not part of the value and stays
// behind.
TEST(TomlEdit, CopiesAValue) {
  run_cases({
      {"keeping the target's decoration", "model = \"m\" # top\n[profiles.p]\nmodel = \"old\"  # keep\n",
       copy_value({"model"}, {"profiles", "p", "model"}), "model = \"m\" # top\n[profiles.p]\nmodel = \"m\"  # keep\n"},
      {"a multi-line array into a new key", "a = [\n  1,\n  2,\n]\n[t]\n", copy_value({"a"}, {"t", "b"}),
       "a = [\n  1,\n  2,\n]\n[t]\nb = [\n  1,\n  2,\n]\n"},
      {"whole", "x = 'lit'\ny = 1 # c\n", copy_value({"x"}, {"y"}, Replace::Whole), "x = 'lit'\ny = 'lit'\n"},
  });
}

TEST(TomlEdit, RefusesPathsThroughValuesAndArraysOfTables) {
  struct Refusal {
    const char* name;
    std::string text;
    std::function<Status(Document&)> edit;
    std::string error;
  } cases[] = {
      {"key under a string", "a = \"s\"\n", set({"a", "b"}, kOne), "invalid_config: TOML item a is not a table"},
      {"key under an array of tables", "[[a]]\nx = 1\n", set({"a", "x"}, kOne),
       "invalid_config: TOML item a is an array of tables"},
      {"deeper under a value", "a.b = 1\n", set({"a", "b", "c", "d"}, kOne),
       "invalid_config: TOML item a.b is not a table"},
      {"remove under a string", "a = \"s\"\n", remove({"a", "b"}), "invalid_config: TOML item a is not a table"},
      {"remove in an array of tables", "[[a]]\nx = 1\n", remove({"a", "x"}),
       "invalid_config: TOML item a is an array of tables"},
      {"header for an inline table", "a = {}\n", ensure_table({"a"}),
       "invalid_config: TOML table a is an inline table"},
      {"header under an inline table", "a = {}\n", ensure_table({"a", "b"}),
       "invalid_config: TOML table a is an inline table"},
      {"table where a value is", "a = 1\n", ensure_table({"a"}), "invalid_config: TOML item a is not a table"},
      {"table where an array of tables is", "[[a]]\n", ensure_table({"a"}),
       "invalid_config: TOML item a is an array of tables"},
      {"sub-table of an inline table", "m = { t = {} }\n", set_table({"m", "t"}, {}),
       "invalid_config: TOML table m is an inline table"},
      {"sub-table of an array of tables", "[[m]]\n", set_table({"m", "t"}, {}),
       "invalid_config: TOML item m is an array of tables"},
      {"a key given twice", "", set_table({"t"}, {{"a", kOne}, {"a", kOne}}),
       "invalid_config: TOML key a is given twice"},
      {"rename a missing item", "", rename({"a"}, "b"), "invalid_config: TOML item a does not exist"},
      {"rename onto an existing key", "[m.a]\n[m.b]\n", rename({"m", "a"}, "b"),
       "invalid_config: TOML item m.b already exists"},
      {"copy a table", "[t]\n", copy_value({"t"}, {"u"}), "invalid_config: TOML item t is not a value"},
      {"copy a missing value", "", copy_value({"t"}, {"u"}), "invalid_config: TOML item t does not exist"},
      {"text that is not UTF-8", "", set({"a"}, "\xff"), "invalid_config: TOML text must be valid UTF-8"},
      {"an empty path", "", set({}, kOne), "invalid_config: TOML path is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Document::parse(c.text);
    ASSERT_TRUE(doc.ok());
    const Status status = c.edit(*doc);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.error);
    // A refused edit may leave no trace, for instance no half-written table when a key is given
    // twice.
    EXPECT_EQ(doc->text(), c.text);
  }
}

// 200 components are refused and 120 accepted, so the cap lies between the two. The second set
// uses the same document and so shows that a refusal leaves it usable.
TEST(TomlEdit, RefusesNestingPastTheCap) {
  Path deep(200, "k");
  auto doc = Document::parse("");
  ASSERT_TRUE(doc.ok());
  const Status status = doc->set(deep, kOne);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "invalid_config: TOML path is nested too deeply");
  Path near_cap(120, "k");
  const Status nested = doc->set(near_cap, kOne);
  EXPECT_TRUE(nested.ok()) << nested.error();
}

}  // namespace
}  // namespace tavro::toml_edit

namespace tavro::toml_edit {
namespace {

TEST(TomlEdit, ACopyOfADocumentIsNotChangedByEditsOfTheOther) {
  auto read = Document::parse("model = \"a\"\n");
  ASSERT_TRUE(read.ok());
  Document edited = *read;
  ASSERT_TRUE(edited.set({"model"}, "b").ok());
  // Text and looked-up values are both checked, since a copy could share either with its source.
  EXPECT_EQ(read->text(), "model = \"a\"\n");
  EXPECT_EQ(read->find({"model"})->as_string(), "a");
  EXPECT_EQ(edited.find({"model"})->as_string(), "b");
}

// The read-back check compares what toml++ reads; these differences must count.
TEST(TomlEdit, ReadBackComparisonTellsApartWhatAnEditCouldGetWrong) {
  // Quote style, key order and dotted keys against a header do not count as differences; an inline
  // table against a header does, and so does 1 against 1.0. Floats cannot simply use ==, which
  // says that nan differs from itself and that 0.0 equals -0.0, the reverse of what is wanted
  // here.
  struct Pair {
    std::string a;
    std::string b;
    bool same;
  } pairs[] = {
      {"a = 1", "a = 1.0", false},
      {"a = { x = 1 }", "[a]\nx = 1", false},
      {"a.x = 1", "[a]\nx = 1", true},
      {"a = nan", "a = nan", true},
      {"a = 0.0", "a = -0.0", false},
      {"a = [1, 2]", "a = [1, 2, 3]", false},
      {"a = [1, 2]", "a = [1, 3]", false},
      {"a = 1979-05-27", "a = 1979-05-28", false},
      {"a = \"x\"", "a = 'x'", true},
      {"a = \"x\"", "a = \"x \"", false},
      {"b = 1\na = 2", "a = 2\nb = 1", true},
      {"a = 1", "a = 1\nb = 1", false},
      {"[[p]]\n[[p]]", "[[p]]", false},
      {"a = true", "a = false", false},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.a + " | " + p.b);
    auto a = Document::parse(p.a);
    auto b = Document::parse(p.b);
    ASSERT_TRUE(a.ok() && b.ok());
    // Compares the parsed tables directly, below the public Document interface, in both the equal
    // and the unequal direction.
    EXPECT_EQ(detail::same_toml(a->state()->table, b->state()->table), p.same);
  }
}

}  // namespace
}  // namespace tavro::toml_edit
