/*
 * Checks how YAML text becomes a Value, or a ReadError with a kind and a position. Most tests are
 * tables of inputs that go through read_ok and are compared with Value equality, which decides
 * what such a row can tell apart. Failing inputs go through read_error, which also passes on
 * ReadOptions to lower the limits on depth and alias expansion. The remaining tests fix the edges
 * of those limits, the reported lines and columns, and the order of mapping entries.
 */
#include "formats/yaml/yaml_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/yaml_print.h"

namespace tavro::yaml {
namespace {

using Kind = ReadError::Kind;

// On failure returns a marker string instead of reading a value that is not there, so a loop over
// many cases goes on and the caller's comparison normally fails as well.
Value read_ok(std::string_view text) {
  auto value = read(text);
  EXPECT_TRUE(value.ok()) << text << ": " << (value.ok() ? "" : value.error().message());
  return value.ok() ? std::move(value).value() : Value("<failed>");
}

// Returns a default ReadError if the text was accepted after all, so the caller's checks on kind
// and position can still run.
ReadError read_error(std::string_view text, const ReadOptions& options = {}) {
  auto value = read(text, options);
  EXPECT_FALSE(value.ok()) << text;
  return value.ok() ? ReadError{} : value.error();
}

// Entries keep the order of the list. Since set replaces the value of an equal key, a key listed
// twice would leave one entry with the last value.
Mapping mapping_of(std::initializer_list<std::pair<Value, Value>> pairs) {
  Mapping mapping;
  for (const auto& [key, value] : pairs) mapping.set(key, value);
  return mapping;
}

// Opens and closes depth sequences, the innermost one empty: a depth of 3 gives [[[]]]. The
// nesting is therefore exactly depth, with no scalar inside.
std::string nested_flow(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(YamlRead, ResolvesScalarsByTheCoreSchema) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A leading zero does not mean octal: 017 is 17, while 0o17 is 8 + 7 = 15. A sign is taken only
  // on decimal numbers, so -0x1 stays a string. Floats out of range become infinity or zero,
  // judged by the whole number and not by the exponent alone: 1000000e-310 is 1e-304 and still
  // fits. In the last row a single line break folds to a space and a blank line leaves one \n.
  const std::pair<const char*, Value> cases[] = {
      // null
      {"null", Value()},
      {"Null", Value()},
      {"NULL", Value()},
      {"~", Value()},
      {"a:", Value(mapping_of({{"a", Value()}}))},
      {"nULL", Value("nULL")},
      // booleans: only the six core spellings; YAML 1.1 words stay strings
      {"true", Value(true)},
      {"True", Value(true)},
      {"TRUE", Value(true)},
      {"false", Value(false)},
      {"False", Value(false)},
      {"FALSE", Value(false)},
      {"tRUE", Value("tRUE")},
      {"yes", Value("yes")},
      {"No", Value("No")},
      {"on", Value("on")},
      {"OFF", Value("OFF")},
      {"y", Value("y")},
      // integers
      {"0", Value(0)},
      {"-0", Value(0)},
      {"+12", Value(12)},
      {"017", Value(17)},
      {"0o17", Value(15)},
      {"0x1F", Value(31)},
      {"0xff", Value(255)},
      {"9223372036854775807", Value(std::numeric_limits<std::int64_t>::max())},
      {"-9223372036854775808", Value(std::numeric_limits<std::int64_t>::min())},
      {"0x7FFFFFFFFFFFFFFF", Value(std::numeric_limits<std::int64_t>::max())},
      {"0o", Value("0o")},
      {"0x", Value("0x")},
      {"0o8", Value("0o8")},
      {"0xG", Value("0xG")},
      {"-0x1", Value("-0x1")},
      {"0b101", Value("0b101")},
      {"1_000", Value("1_000")},
      {"12:30", Value("12:30")},
      {"1,000", Value("1,000")},
      // floats
      {"1.5", Value(1.5)},
      {"1.", Value(1.0)},
      {".5", Value(0.5)},
      {"-.5", Value(-0.5)},
      {"1e3", Value(1000.0)},
      {"1E+3", Value(1000.0)},
      {"2.5e-3", Value(0.0025)},
      {"+1.0", Value(1.0)},
      {"-0.0", Value(-0.0)},
      {".inf", Value(inf)},
      {"+.Inf", Value(inf)},
      {"-.INF", Value(-inf)},
      {".nan", Value(nan)},
      {".NaN", Value(nan)},
      {".NAN", Value(nan)},
      {"1e400", Value(inf)},
      {"-1e400", Value(-inf)},
      {"1e-400", Value(0.0)},
      {"0.000000001e-400", Value(0.0)},
      {"1000000e-310", Value(1e-304)},
      {".", Value(".")},
      {"1e", Value("1e")},
      {"e3", Value("e3")},
      {"1.2.3", Value("1.2.3")},
      {"+.nan", Value("+.nan")},
      {".inF", Value(".inF")},
      {"1e3.5", Value("1e3.5")},
      // strings
      {"plain text", Value("plain text")},
      {"2001-12-14", Value("2001-12-14")},
      {"<<", Value("<<")},
      {"multi\n line\n\n plain", Value("multi line\nplain")},
  };
  // The .nan rows work only because Value equality treats NaN as equal to NaN, unlike a comparison
  // of plain doubles.
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_ok(text), expected) << text;
  // Value equality holds 0.0 and -0.0 to be the same, so the table row above cannot show a lost
  // sign. The sign bit is checked separately.
  const Value negative_zero = read_ok("-0.0");
  EXPECT_TRUE(std::signbit(*negative_zero.as_float()));
}

TEST(YamlRead, QuotedAndBlockScalarsAndTheExclamationTagAreStrings) {
  // Quoting or block style settles the type, so nothing is resolved further. The lone ! does the
  // same for a plain scalar, but leaves sequences and mappings as they are, without a Tagged
  // wrapper. The row with escapes gives its length of 12 because the text contains a zero byte at
  // which a plain C string would end.
  const std::pair<const char*, Value> cases[] = {
      {"\"1\"", Value("1")},
      {"'true'", Value("true")},
      {"\"\"", Value("")},
      {"'~'", Value("~")},
      {"\"null\"", Value("null")},
      {"'.inf'", Value(".inf")},
      {"! 12", Value("12")},
      {"! true", Value("true")},
      {"! ''", Value("")},
      {"|\n  12\n", Value("12\n")},
      {">-\n  a\n  b\n", Value("a b")},
      {"\"\\x21\\x26\\x2A\\x23\\x3C \\u00e9 \\0 \\t\"", Value(std::string("!&*#< \xC3\xA9 \0 \t", 12))},
      {"'it''s'", Value("it's")},
      {"\"a\\\n  b\"", Value("ab")},
      {"! [1]", Value(Sequence{1})},
      {"! {a: 1}", Value(mapping_of({{"a", 1}}))},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_ok(text), expected) << text;
}

TEST(YamlRead, AppliesTheStandardTagsAsTypes) {
  // The tag decides the type even against the quotes: !!int "12" is the integer 12, and !!float 1
  // is 1.0. Tags are matched after their handles are expanded, so the verbatim form and a handle
  // declared by %TAG behave like the !! shorthand.
  const std::pair<const char*, Value> cases[] = {
      {"!!str 12", Value("12")},
      {"!!str", Value("")},
      {"!!str true", Value("true")},
      {"!!int \"12\"", Value(12)},
      {"!!int 0x10", Value(16)},
      {"!!float 1", Value(1.0)},
      {"!!float '.inf'", Value(std::numeric_limits<double>::infinity())},
      {"!!bool 'false'", Value(false)},
      {"!!null ''", Value()},
      {"!!null ~", Value()},
      {"!!seq [1, a]", Value(Sequence{1, "a"})},
      {"!!map {1: a}", Value(mapping_of({{1, "a"}}))},
      {"!<tag:yaml.org,2002:int> '7'", Value(7)},
      {"%TAG !e! tag:yaml.org,2002:\n--- !e!str 5", Value("5")},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_ok(text), expected) << text;

  // Covers both ways to mismatch: a scalar whose text does not fit the type, as in !!int 1.5, and
  // a node of the wrong shape, as in !!seq on a mapping. The last row puts the bad tag below the
  // root.
  for (const char* text : {"!!int abc", "!!int 1.5", "!!bool yes", "!!null 0", "!!float abc", "!!seq a", "!!map [1]",
                           "!!str [1]", "!!int {a: 1}", "!!seq {a: 1}", "a: !!map [1]"}) {
    EXPECT_EQ(read_error(text).kind, Kind::TagMismatch) << text;
  }
  // Too large for 64 bits is not a mismatch: the digits are kept under the wide-integer tag, as
  // for an untagged number.
  EXPECT_EQ(read_ok("!!int 99999999999999999999"), Value(Tagged(std::string(kWideIntegerTag), "99999999999999999999")));
}

TEST(YamlRead, KeepsOtherTagsOnTheValuesTheyTag) {
  // The content is still resolved by the usual rules: !foo 12 holds an integer, !foo '12' a
  // string, and a bare !foo null. Shorthands are stored in expanded form, so !!binary becomes
  // tag:yaml.org,2002:binary, while a local tag such as !env keeps its spelling unless %TAG
  // redefines the ! handle.
  const std::pair<const char*, Value> cases[] = {
      {"!env FOO", Value(Tagged("!env", "FOO"))},
      {"!foo 12", Value(Tagged("!foo", 12))},
      {"!foo '12'", Value(Tagged("!foo", "12"))},
      {"!foo", Value(Tagged("!foo", Value()))},
      {"!!binary aGk=", Value(Tagged("tag:yaml.org,2002:binary", "aGk="))},
      {"!!set {a: null}", Value(Tagged("tag:yaml.org,2002:set", mapping_of({{"a", Value()}})))},
      {"!<tag:example.com,2000:x> [1]", Value(Tagged("tag:example.com,2000:x", Sequence{1}))},
      {"%TAG ! tag:example.com,2000:\n--- !x 1", Value(Tagged("tag:example.com,2000:x", 1))},
      {"- !t a\n- b", Value(Sequence{Tagged("!t", "a"), "b"})},
      {"!k key: !v [x]", Value(mapping_of({{Tagged("!k", "key"), Tagged("!v", Sequence{"x"})}}))},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_ok(text), expected) << text;
}

TEST(YamlRead, KeepsIntegersBeyondSixtyFourBitsAsTheirText) {
  const auto wide = [](const char* text) { return Value(Tagged(std::string(kWideIntegerTag), text)); };
  // The first two rows lie one step outside the signed 64-bit range, and the largest value that
  // still fits stays a plain integer. The text is kept as written, including a 0x or 0o prefix,
  // and nothing is rounded to a float. Quoted digits are strings and get no tag.
  const std::pair<const char*, Value> cases[] = {
      {"9223372036854775808", wide("9223372036854775808")},
      {"-9223372036854775809", wide("-9223372036854775809")},
      {"0x8000000000000000", wide("0x8000000000000000")},
      {"0o1000000000000000000000", wide("0o1000000000000000000000")},
      {"a: [1, 123456789012345678901234567890]",
       mapping_of({{"a", Sequence{1, wide("123456789012345678901234567890")}}})},
      {"9223372036854775807", Value(std::int64_t{9223372036854775807})},
      {"'99999999999999999999'", Value("99999999999999999999")},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_ok(text), expected) << text;
}

TEST(YamlRead, ExpandsAliasesIntoCopiesOfTheAnchoredValue) {
  // The anchor n sits inside the value that b names, so both a whole collection and a part of it
  // are used again. Tags inside the anchored value must appear in the copy too.
  const Value value = read_ok(
      "base: &b {k: [1, !t x], n: &n 12}\n"
      "copy: *b\n"
      "number: *n\n"
      "items: [&s one, *s, &s two, *s]\n");
  EXPECT_EQ(*value.get("copy"), *value.get("base"));
  EXPECT_EQ(*value.get("copy")->get("k"), Value(Sequence{1, Tagged("!t", "x")}));
  EXPECT_EQ(*value.get("number"), Value(12));
  // A later anchor of the same name replaces the earlier one from there on.
  EXPECT_EQ(*value.get("items"), Value(Sequence{"one", "one", "two", "two"}));

  // An alias inside the value it names has nothing to refer to yet.
  EXPECT_EQ(read_error("&a [*a]").kind, Kind::UndefinedAlias);
  const ReadError undefined = read_error("a: 1\nb: *missing\n");
  EXPECT_EQ(undefined.kind, Kind::UndefinedAlias);
  // Positions count from 1 and point at the alias itself: in "b: *missing" the star is the fourth
  // character of the second line.
  EXPECT_EQ(undefined.line, 2u);
  EXPECT_EQ(undefined.column, 4u);
}

TEST(YamlRead, CapsWhatAliasesMayExpandTo) {
  // Nine levels of ten aliases each would be a billion strings.
  std::string laughs = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  // Each level names the one before it ten times, so b reads "b: &b [*a, *a, ...]". Counting the
  // sequences themselves, a holds 11 values, b holds 1 + 10 x 11 = 111 and c 1111.
  for (char level = 'b'; level <= 'i'; ++level) {
    const char previous = static_cast<char>(level - 1);
    laughs += std::string(1, level) + ": &" + level + " [";
    for (int i = 0; i < 10; ++i) laughs += std::string(i ? ", *" : "*") + previous;
    laughs += "]\n";
  }
  const ReadError error = read_error(laughs);
  EXPECT_EQ(error.kind, Kind::AliasBudget);
  // The first line contains no alias, so the limit can be hit only on a later one.
  EXPECT_GT(error.line, 1u);

  // Few nodes, many bytes: one long string used many times.
  std::string long_string = "s: &s " + std::string(1 << 20, 'x') + "\nl: [";
  for (int i = 0; i < 20; ++i) long_string += std::string(i ? ", *s" : "*s");
  long_string += "]\n";
  EXPECT_EQ(read_error(long_string).kind, Kind::AliasBudget);

  // A copy of a counts as four values, the sequence and its three numbers. Two copies make 8, so a
  // limit of 8 is just enough and 7 is not: the limit itself is still allowed.
  const std::string small = "a: &a [1, 2, 3]\nb: [*a, *a]\n";  // 2 x 4 values copied
  EXPECT_TRUE(read(small, {.max_alias_nodes = 8}).ok());
  EXPECT_EQ(read_error(small, {.max_alias_nodes = 7}).kind, Kind::AliasBudget);
  // Cuts the text after the line for b. What remains copies 10 x 11 = 110 values, which the
  // default limit allows.
  EXPECT_TRUE(read(laughs.substr(0, laughs.find("\nc:") + 1)).ok());
}

TEST(YamlRead, RefusesDuplicateKeysUnderValueEquality) {
  // Keys are compared as values after resolution, not as text: 1 and 0x1 are the same integer,
  // null and ~ are both null, and two mappings are equal in either order. An alias used as a key
  // counts as the value it stands for.
  const char* duplicates[] = {
      "a: 1\na: 2",
      "a: 1\n\"a\": 2",
      "1: a\n0x1: b",
      "null: 1\n~: 2",
      "? [1, 2]\n: a\n? [1, 2]\n: b",
      "{a: 1, b: 2}: x\n{b: 2, a: 1}: y",
      "&k a: 1\n*k : 2",
      "outer:\n  x: 1\n  y: 2\n  x: 3",
  };
  for (const char* text : duplicates) EXPECT_EQ(read_error(text).kind, Kind::DuplicateKey) << text;

  // The position is that of the second x, behind its two spaces of indentation, and not that of
  // the first x or of the mapping.
  const ReadError nested = read_error("outer:\n  x: 1\n  y: 2\n  x: 3");
  EXPECT_EQ(nested.line, 4u);
  EXPECT_EQ(nested.column, 3u);

  // Keys that differ in kind or tag are different keys.
  EXPECT_EQ(read_ok("1: a\n1.0: b\n\"1\": c\n!t 1: d").as_mapping()->size(), 4u);
  EXPECT_EQ(read_ok("[a]: 1\n[b]: 2").as_mapping()->size(), 2u);

  std::string many;
  for (int i = 0; i < 200; ++i) many += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  EXPECT_EQ(read_ok(many).as_mapping()->size(), 200u);
  // The repeated key lies 50 entries back from the end, so finding it takes more than a look at
  // neighbouring keys. The error names the line of the repetition, 201.
  const ReadError late = read_error(many + "k150: again\n");
  EXPECT_EQ(late.kind, Kind::DuplicateKey);
  EXPECT_EQ(late.line, 201u);
}

TEST(YamlRead, ReadsExactlyOneDocument) {
  // A stream without content reads as null instead of failing, whether it has no document at all
  // or an explicit empty one.
  for (const char* empty : {"", "\n\n", "# only a comment\n  # another\n", "---\n", "--- \n...\n"}) {
    EXPECT_EQ(read_ok(empty), Value()) << empty;
  }
  EXPECT_EQ(read_ok("--- 1\n...\n"), Value(1));
  EXPECT_EQ(read_ok("%YAML 1.1\n---\na: b\n"), Value(mapping_of({{"a", "b"}})));
  EXPECT_EQ(read_ok("a\n...\n# trailing comment\n"), Value("a"));

  // A second document counts even when it is empty, as in the second row, where nothing follows
  // the last ---.
  for (const char* two : {"a\n---\nb", "---\na\n---\n", "a\n...\n---\nb\n", "--- 1\n--- 2\n"}) {
    EXPECT_EQ(read_error(two).kind, Kind::MultipleDocuments) << two;
  }
  // libyaml wants a document start line after an end line.
  EXPECT_EQ(read_error("a\n...\nb\n").kind, Kind::Syntax);
  // The error points at the --- that starts the second document.
  const ReadError second = read_error("a: 1\n---\nb: 2\n");
  EXPECT_EQ(second.line, 2u);
  EXPECT_EQ(second.column, 1u);
}

TEST(YamlRead, SkipsLeadingByteOrderMarks) {
  const Value expected(mapping_of({{"a", 1}}));
  // The literal is split after the mark because a hex escape takes in all hex digits that follow:
  // written in one piece, \xBFa would swallow the a.
  EXPECT_EQ(read_ok("\xEF\xBB\xBF"
                    "a: 1\n"),
            expected);
  EXPECT_EQ(read_ok("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF"
                    "a: 1\n"),
            expected);
  EXPECT_EQ(read_ok("\xEF\xBB\xBF"), Value());
  EXPECT_EQ(read_ok("\xEF\xBB\xBF# comment\n"), Value());
  // Inside a value the mark is content, not skipped.
  EXPECT_EQ(read_ok("a: \"x\xEF\xBB\xBFy\"\n"), Value(mapping_of({{"a", "x\xEF\xBB\xBFy"}})));
  const ReadError error = read_error(
      "\xEF\xBB\xBF"
      "a: [1\n");
  EXPECT_EQ(error.kind, Kind::Syntax);
  EXPECT_EQ(error.line, 2u);
}

TEST(YamlRead, CapsNestingDepth) {
  // The default limit is 128 and is itself allowed. With one bracket more, the error points at the
  // bracket that goes too far, the 129th character.
  EXPECT_TRUE(read(nested_flow(128)).ok());
  const ReadError flow = read_error(nested_flow(129));
  EXPECT_EQ(flow.kind, Kind::TooDeep);
  EXPECT_EQ(flow.column, 129u);
  // The brackets are never closed, yet the error is about depth and not syntax: reading stops at
  // the limit, long before the end of the input.
  EXPECT_EQ(read_error(std::string(100000, '[')).kind, Kind::TooDeep);

  std::string block;
  // Level i is indented by 2 x i spaces, so 129 mappings nest and the last key stands behind 256
  // spaces. Cutting the text at that line below leaves 128 levels, which fit.
  for (int i = 0; i < 129; ++i) block += std::string(static_cast<std::size_t>(i) * 2, ' ') + "k:\n";
  EXPECT_EQ(read_error(block).kind, Kind::TooDeep);
  EXPECT_TRUE(read(block.substr(0, block.rfind(std::string(256, ' ') + "k:")), {}).ok());

  // Aliases count with the depth at which they are used.
  const std::string deep = "a: &a " + nested_flow(100) + "\nb: " + std::string(28, '[') + "*a" + std::string(28, ']');
  EXPECT_EQ(read_error(deep).kind, Kind::TooDeep);
  const std::string fits = "a: &a " + nested_flow(100) + "\nb: " + std::string(27, '[') + "*a" + std::string(27, ']');
  EXPECT_TRUE(read(fits).ok());
  EXPECT_EQ(read_error(nested_flow(10), {.max_depth = 9}).kind, Kind::TooDeep);
}

TEST(YamlRead, ErrorsGivePositionsAndNeverTheContent) {
  // The unclosed quote makes the value itself the cause of the error, the case where quoting the
  // input in a message would reveal it. The message must still carry a position.
  const ReadError unterminated = read_error("refs:\n  KEY: 'sk-secret-value\n");
  EXPECT_EQ(unterminated.kind, Kind::Syntax);
  EXPECT_NE(unterminated.line, 0u);
  EXPECT_EQ(unterminated.message().find("secret"), std::string::npos);

  const ReadError syntax = read_error("a: 1\n b: 2\n");
  EXPECT_EQ(syntax.message(), "invalid YAML at line 2, column 3");

  // Encoding errors are found by libyaml's reader, which knows only a byte
  // offset; the position is given in characters all the same.
  const ReadError utf8 = read_error("a: 1\n\xC3\xA9\xC3\xA9: \xFF\n");
  EXPECT_EQ(utf8.kind, Kind::Syntax);
  EXPECT_EQ(utf8.line, 2u);
  EXPECT_EQ(utf8.column, 5u);
  EXPECT_EQ(read_error("a: \x01\n").kind, Kind::Syntax);
  EXPECT_EQ(read_error("\xFF\xFE"
                       "a\0:\0 \0")
                .kind,
            Kind::Syntax);  // no UTF-16 guessing

  // A default error has no position, and its message then leaves out the line and column instead
  // of printing zeros.
  EXPECT_EQ(ReadError{}.message(), "invalid YAML");
}

TEST(YamlRead, KeepsDocumentOrderAndHandlesLineBreakForms) {
  // The keys are deliberately not in alphabetical order, so sorting would show. With \r\n breaks
  // the values must not keep a \r, which the comparison with a plain "x" at the end checks.
  const Value value = read_ok("z: 1\r\na: 2\r\nm:\r\n  - x\r\n");
  const Mapping& mapping = *value.as_mapping();
  ASSERT_EQ(mapping.size(), 3u);
  EXPECT_EQ(mapping.entries()[0].key, Value("z"));
  EXPECT_EQ(mapping.entries()[1].key, Value("a"));
  EXPECT_EQ(mapping.entries()[2].value, Value(Sequence{"x"}));
}

}  // namespace
}  // namespace tavro::yaml
