// Reading TOML: byte-exact round trips, decoded values, table kinds, look-ups
// and position-only errors.
#include <gtest/gtest.h>

#include <string>

#include "formats/toml/toml_document.h"
#include "formats/toml/toml_state.h"
#include "support/temp_dir.h"

namespace tavro::toml_edit {
namespace {

// EXPECT and not ASSERT, because a failed ASSERT returns without a value and this function has to
// return a Document.
Document parsed(std::string_view text) {
  auto doc = Document::parse(text);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().description());
  return std::move(doc).value();
}

// Named relative to tests/.
const char* const kCorpus[] = {"formats/toml/fixtures/codex_config.toml", "formats/toml/fixtures/codex_crlf.toml",
                               "formats/toml/fixtures/codex_no_final_newline.toml",
                               "agents/kimi/fixtures/kimi_config.toml", "formats/toml/fixtures/tricky.toml"};

TEST(TomlRead, CorpusRoundTripsByteForByte) {
  for (const char* name : kCorpus) {
    SCOPED_TRACE(name);
    const std::string bytes = testing::read_test_fixture(name);
    // An empty fixture would pass the comparisons below without testing anything.
    ASSERT_FALSE(bytes.empty());
    const Document doc = parsed(bytes);
    EXPECT_EQ(doc.text(), bytes);
    // The lines tile the text: no byte is outside the syntax.
    std::string joined;
    // The offset where the next line has to begin. For lines of 6 and 4 bytes the spans are 0 to 6
    // and 6 to 10, so a gap or an overlap shows at once. A missing tail would not show here; the
    // joined text catches that.
    std::size_t at = 0;
    for (const auto& line : doc.state()->syntax.lines) {
      EXPECT_EQ(line.span.begin, at);
      joined.append(bytes, line.span.begin, line.span.end - line.span.begin);
      at = line.span.end;
    }
    EXPECT_EQ(joined, bytes);
  }
}

TEST(TomlRead, SettingEveryTopLevelStringToItselfChangesNoByte) {
  for (const char* name : kCorpus) {
    SCOPED_TRACE(name);
    const std::string bytes = testing::read_test_fixture(name);
    Document doc = parsed(bytes);
    for (auto key : doc.root().keys()) {
      const auto item = doc.root().get(key);
      // Other kinds of value are passed over, and so are strings with a line break: set writes
      // that as \n in a one-line string, which would change the bytes.
      if (!item->as_string() || item->as_string()->find('\n') != std::string_view::npos) continue;
      // An own copy, so that the string handed to set does not depend on the document being
      // changed.
      const std::string value(*item->as_string());
      // Only basic strings without escapes keep their exact bytes when rewritten.
      if (doc.text().find("\"" + value + "\"") == std::string::npos) continue;
      ASSERT_TRUE(doc.set({std::string(key)}, value).ok());
    }
    EXPECT_EQ(doc.text(), bytes);
  }
}

TEST(TomlRead, DecodesStringsOfAllFourForms) {
  const Document doc = parsed(testing::read_test_fixture("formats/toml/fixtures/tricky.toml"));
  struct Case {
    Path path;
    std::string value;
  } cases[] = {
      {{"quoted key"}, "literal \\ no escapes"},
      {{"single quoted"}, "basic \"escapes\" \xC3\xA9 \xF0\x9F\x98\x80 \t"},
      {{"bare-key_1"}, "multi-line basic joined with the next line\nand \"quotes\" \"\"inside\"\" "},
      {{"ml_literal"}, "C:\\Users\\nobody\\\n  raw ''two quotes'' "},
      {{"inline", "b", "c"}, "two"},
      {{"indented", "header", "key"}, "value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe_path(c.path));
    auto item = doc.find(c.path);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->as_string(), c.value);
  }
  // A quoted key with a dot in it is one component: example.org is a single step of the path, not
  // two.
  EXPECT_EQ(doc.find({"site", "example.org", "visits"})->as_integer(), 1);
  EXPECT_EQ(doc.find({"products"})->size(), 3u);
  EXPECT_EQ(doc.find({"numbers"})->size(), 7u);
  EXPECT_EQ(doc.find({"inline", "d e", "f"})->as_boolean(), true);
  EXPECT_EQ(doc.find({"floats"})->kind(), ItemKind::Array);
  EXPECT_EQ(doc.find({"a", "shallow"})->kind(), ItemKind::Boolean);
}

// A line break right after the opening quotes is not part of the value, so a begins with "one".
// Each CRLF further on counts as a single line feed, in basic and literal strings alike.
TEST(TomlRead, CrlfInMultiLineStringsReadsAsLineFeed) {
  const Document doc = parsed("a = \"\"\"\r\none\r\ntwo\"\"\"\r\nb = '''x\r\ny'''\r\n");
  EXPECT_EQ(doc.find({"a"})->as_string(), "one\ntwo");
  EXPECT_EQ(doc.find({"b"})->as_string(), "x\ny");
}

// Underscores and the case of hex digits do not matter; 0xDEADBEEF is 3735928559, more than a
// signed 32-bit integer holds. 0o17 is 8 + 7 = 15 and 0b101 is 4 + 1 = 5. The digits of d without
// their sign are one more than the largest 64-bit value, so the sign has to be taken into account
// when the range is checked.
TEST(TomlRead, IntegersInEveryBase) {
  const Document doc = parsed("a = 0xDEAD_beef\nb = 0o17\nc = 0b101\nd = -9223372036854775808\ne = +1_000\n");
  EXPECT_EQ(doc.find({"a"})->as_integer(), 0xDEADBEEF);
  EXPECT_EQ(doc.find({"b"})->as_integer(), 15);
  EXPECT_EQ(doc.find({"c"})->as_integer(), 5);
  EXPECT_EQ(doc.find({"d"})->as_integer(), INT64_MIN);
  EXPECT_EQ(doc.find({"e"})->as_integer(), 1000);
}

// The kind follows from how a table is written. The table implicit exists only because
// [implicit.child] names it. The table super starts the same way through [super.sub], but its own
// header, though it comes later, makes it Standard.
TEST(TomlRead, TellsTableKindsApart) {
  const Document doc = parsed(
      "dotted.x = 1\n"
      "inline = { y = 2, sub.z = 3 }\n"
      "[standard]\n"
      "[implicit.child]\n"
      "[[array]]\n"
      "[super.sub]\n"
      "[super]\n");
  struct Case {
    Path path;
    TableKind kind;
  } cases[] = {
      {{"dotted"}, TableKind::Dotted},        {{"inline"}, TableKind::Inline},
      {{"inline", "sub"}, TableKind::Dotted}, {{"standard"}, TableKind::Standard},
      {{"implicit"}, TableKind::Implicit},    {{"implicit", "child"}, TableKind::Standard},
      {{"super"}, TableKind::Standard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe_path(c.path));
    auto item = doc.find(c.path);
    ASSERT_TRUE(item.has_value());
    EXPECT_TRUE(item->is_table());
    EXPECT_EQ(item->table_kind(), c.kind);
  }
  EXPECT_EQ(doc.root().table_kind(), TableKind::Root);
  EXPECT_EQ(doc.find({"array"})->kind(), ItemKind::ArrayOfTables);
  // A look-up does not go through an array of tables or a plain value; it finds nothing there and
  // reports no error.
  EXPECT_FALSE(doc.find({"array", "x"}).has_value());
  EXPECT_FALSE(doc.find({"dotted", "x", "deeper"}).has_value());
}

// The line with h.i follows the header of f.g, so it belongs to that table. Path components are
// the plain text of keys: quoted and bare spellings find the same item, while a component that
// itself contains quote characters finds nothing.
TEST(TomlRead, LooksUpThroughEveryTableFormWithKeysUnquoted) {
  const Document doc = parsed(
      "\"a\".'b' = 1\n"
      "c = { \"d\" = { e = 2 } }\n"
      "[\"f\".g]\n"
      "h.\"i\" = 3\n");
  EXPECT_EQ(doc.find({"a", "b"})->as_integer(), 1);
  EXPECT_EQ(doc.find({"c", "d", "e"})->as_integer(), 2);
  EXPECT_EQ(doc.find({"f", "g", "h", "i"})->as_integer(), 3);
  EXPECT_EQ(doc.root().get("f")->get("g")->get("h")->get("i")->as_integer(), 3);
  EXPECT_FALSE(doc.find({"\"a\""}).has_value());
}

TEST(TomlRead, EntriesComeInDocumentOrder) {
  const Document doc = parsed(testing::read_test_fixture("formats/toml/fixtures/codex_config.toml"));
  std::vector<std::string_view> expected = {"model",
                                            "model_provider",
                                            "model_reasoning_effort",
                                            "approval_policy",
                                            "sandbox_mode",
                                            "profile",
                                            "notice",
                                            "profiles",
                                            "model_providers",
                                            "mcp_servers",
                                            "shell_environment_policy",
                                            "tui"};
  EXPECT_EQ(doc.root().keys(), expected);
  EXPECT_EQ(doc.find({"profiles"})->keys(), (std::vector<std::string_view>{"fast", "deep work"}));
  // b comes first because [a.b] introduces it before [a] is opened, and z before y shows that keys
  // are not sorted.
  const Document super = parsed("[a.b]\n[a]\nz = 1\ny = 2\n");
  EXPECT_EQ(super.find({"a"})->keys(), (std::vector<std::string_view>{"b", "z", "y"}));
}

// In the last text the eight quotes are three to open, two as the value and three to close. An
// empty quoted key is valid TOML too.
TEST(TomlRead, AcceptsEdgeShapes) {
  for (std::string_view text : {"", "\n", "\r\n", "# only a comment", "\xEF\xBB\xBF",
                                "\xEF\xBB\xBF"
                                "a = 1\n",
                                "a = 1", "a = [\n]\n", "\"\" = 1\n", "a = \"\"\"\"\"\"\"\"\n"}) {
    SCOPED_TRACE(std::string(text));
    const Document doc = parsed(text);
    EXPECT_EQ(doc.text(), text);
  }
}

// Columns count from 1: in the first text the line break that cuts the string short is character
// 21. A column of 0 means that the column is not checked.
TEST(TomlRead, ErrorsNameThePositionOnly) {
  struct Case {
    std::string text;
    std::size_t line;
    std::size_t column;
  } cases[] = {
      {"api_key = \"sk-secret\n", 1, 21},           // unterminated string (our parser)
      {"a = 1\na = \"sk-secret\"\n", 2, 0},         // duplicate key (toml++)
      {"[t]\nx = 1\n[t]\nkey = \"sk-1\"\n", 3, 0},  // table defined twice (toml++)
      {"a = \"\\e sk-secret\"\n", 1, 0},            // escape of TOML 1.1
      {"a = 1 b = 2\n", 1, 7},
      {"a = 1\rb = 2\n", 1, 6},
      {"a = { b = 1,\n c = 2 }\n", 1, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = Document::parse(c.text);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error().line, c.line);
    if (c.column != 0) {
      EXPECT_EQ(doc.error().column, c.column);
    }
    // Config files hold keys, so a message may give the position but must not quote the text
    // around it.
    const std::string message = doc.error().description();
    EXPECT_EQ(message.find("sk-"), std::string::npos) << message;
    EXPECT_NE(message.find("line " + std::to_string(c.line)), std::string::npos) << message;
  }
}

// Each way to nest is tried by itself: arrays, a dotted key, a header and inline tables. The loop
// appends 200 parts to the first k, so deep_key has 201 components.
TEST(TomlRead, RefusesNestingDeeperThanTheCap) {
  auto deep_array = std::string("a = ") + std::string(200, '[') + std::string(200, ']') + "\n";
  EXPECT_FALSE(Document::parse(deep_array).ok());
  std::string deep_key = "k";
  for (int i = 0; i < 200; ++i) deep_key += ".k";
  EXPECT_FALSE(Document::parse(deep_key + " = 1\n").ok());
  EXPECT_FALSE(Document::parse("[" + deep_key + "]\n").ok());
  std::string deep_inline = "a = ";
  for (int i = 0; i < 200; ++i) deep_inline += "{ b = ";
  deep_inline += "1" + std::string(200, '}') + "\n";
  EXPECT_FALSE(Document::parse(deep_inline).ok());
  // Real files nest a few levels; 100 is still fine.
  EXPECT_TRUE(Document::parse("a = " + std::string(100, '[') + std::string(100, ']') + "\n").ok());
}

}  // namespace
}  // namespace tavro::toml_edit
