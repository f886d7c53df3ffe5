/*
 * Pins the exact text the YAML writer produces and checks that the reader turns that text back
 * into an equal tree. The tests build a Value, often through mapping_of, write it, compare the
 * text with a frozen spelling and pass it to expect_reads_back. The golden tests fix spelling and
 * layout, so a mere change of style fails them. The later ones fix which trees are refused, how
 * deep a tree may go, and that a tree survives the round trip whatever style it was first read
 * from.
 */
#include "formats/yaml/yaml_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "formats/yaml/yaml_reader.h"
#include "support/yaml_print.h"

namespace tavro::yaml {
namespace {

// Pairs are set one at a time in the order listed. The golden texts depend on that order coming
// out again in the written mapping.
Mapping mapping_of(std::initializer_list<std::pair<Value, Value>> pairs) {
  Mapping mapping;
  for (const auto& [key, value] : pairs) mapping.set(key, value);
  return mapping;
}

// A failed write is reported here and then replaced by a marker text, so the caller's comparison
// still runs and value() is not called on an error.
std::string write_ok(const Value& value, std::size_t indent = 0) {
  auto text = write(value, indent);
  EXPECT_TRUE(text.ok()) << static_cast<int>(text.ok() ? WriteError{} : text.error());
  return text.ok() ? std::move(text).value() : std::string("<failed>");
}

// The assertion must come before *again is used. It leaves only this helper, so a caller's loop
// goes on to its next case.
void expect_reads_back(const std::string& text, const Value& expected) {
  auto again = read(text);
  ASSERT_TRUE(again.ok()) << text << ": " << again.error().message();
  EXPECT_EQ(*again, expected) << text;
}

// Each turn wraps the value in one more single-item sequence: depth 2 around 1 gives [[1]], and
// depth 0 gives the innermost value back.
Value nested_sequences(int depth, Value innermost) {
  Value value = std::move(innermost);
  for (int i = 0; i < depth; ++i) value = Value(Sequence{value});
  return value;
}

// The frozen spelling of strings: plain only where every YAML 1.1 and 1.2
// reader takes the text for the same string; never a literal ! & * # <.
TEST(YamlWriterGolden, QuotesStringsThatWouldReadAsSomethingElse) {
  // Each pair holds a string and its spelling without the final line break. Escapes name code
  // points, not bytes: the two bytes C2 85 become \x85. A \x escape takes exactly two hex digits,
  // so \x231 in the last row reads as # followed by 1. The row with a NUL needs its explicit
  // length, or the string would end before that byte.
  const std::pair<std::string, std::string> cases[] = {
      // YAML 1.1 booleans and nulls, core schema words
      {"yes", "\"yes\""},
      {"No", "\"No\""},
      {"on", "\"on\""},
      {"OFF", "\"OFF\""},
      {"y", "\"y\""},
      {"N", "\"N\""},
      {"True", "\"True\""},
      {"null", "\"null\""},
      {"~", "\"~\""},
      {"=", "\"=\""},
      // numbers of either version, timestamps, sexagesimals
      {"0", "\"0\""},
      {"0o17", "\"0o17\""},
      {"0x1F", "\"0x1F\""},
      {"017", "\"017\""},
      {"1e3", "\"1e3\""},
      {"12:30", "\"12:30\""},
      {"1_000", "\"1_000\""},
      {"0b101", "\"0b101\""},
      {"+1", "\"+1\""},
      {".5", "\".5\""},
      {"-1", "\"-1\""},
      {".inf", "\".inf\""},
      {"-.Inf", "\"-.Inf\""},
      {".NaN", "\".NaN\""},
      {".", "\".\""},
      {"1.2.3", "\"1.2.3\""},
      {"2001-12-14", "\"2001-12-14\""},
      {"4o-mini", "\"4o-mini\""},
      // leading indicators, and ": " or a final colon
      {"-", "\"-\""},
      {"- a", "\"- a\""},
      {"-a", "\"-a\""},
      {"---", "\"---\""},
      {"...", "\"...\""},
      {"? x", "\"? x\""},
      {":x", "\":x\""},
      {"%x", "\"%x\""},
      {"@x", "\"@x\""},
      {"`x", "\"`x\""},
      {"|x", "\"|x\""},
      {">x", "\">x\""},
      {"'x", "\"'x\""},
      {"\"x", "\"\\\"x\""},
      {"a: b", "\"a: b\""},
      {"key:", "\"key:\""},
      {"[x]", "\"[x]\""},
      {"{x}", "\"{x}\""},
      {"a,b", "\"a,b\""},
      // the five characters the program's tag test refuses
      {"C# coder", "\"C\\x23 coder\""},
      {"a #b", "\"a \\x23b\""},
      {"!tag", "\"\\x21tag\""},
      {"&anchor", "\"\\x26anchor\""},
      {"*alias", "\"\\x2Aalias\""},
      {"<<", "\"\\x3C\\x3C\""},
      {"a<b", "\"a\\x3Cb\""},
      {"R&D!", "\"R\\x26D\\x21\""},
      {"2 * 3", "\"2 \\x2A 3\""},
      // blanks, breaks and controls
      {"", "\"\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {" ", "\" \""},
      {"\xC2\xA0nbsp", "\"\xC2\xA0nbsp\""},
      {"multi\nline\n", "\"multi\\nline\\n\""},
      {"cr\r\n", "\"cr\\r\\n\""},
      {"tab\there", "\"tab\\there\""},
      {std::string("nul\0", 4), "\"nul\\x00\""},
      {"\x01\x1F\x7F", "\"\\x01\\x1F\\x7F\""},
      {"\xC2\x85", "\"\\x85\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {"\xEF\xBB\xBFx", "\"\\uFEFFx\""},
      {"quote\"back\\ # x", "\"quote\\\"back\\\\ \\x23 x\""},
      // plain
      {"plain text", "plain text"},
      {"deepseek-chat", "deepseek-chat"},
      {"gpt-4o-mini", "gpt-4o-mini"},
      {"TAVRO_DSH_API_KEY", "TAVRO_DSH_API_KEY"},
      {"https://127.0.0.1:18443/v1", "https://127.0.0.1:18443/v1"},
      {"a:b", "a:b"},
      {"a - b", "a - b"},
      {"it's", "it's"},
      {"quote\"back\\", "quote\"back\\"},
      {"+", "+"},
      {"+x", "+x"},
      {"x.5", "x.5"},
      {"yes sir", "yes sir"},
      {"\xE6\xB7\xB1\xE5\xBA\xA6\xE6\xB1\x82\xE7\xB4\xA2", "\xE6\xB7\xB1\xE5\xBA\xA6\xE6\xB1\x82\xE7\xB4\xA2"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      // non-ASCII inside quotes stays as it is
      {"\xE6\xB7\xB1 #1", "\"\xE6\xB7\xB1 \\x231\""},
  };
  // Every row is checked alone, read back, and as both key and value of one mapping, so a string
  // has the same spelling in all three places. For yes the last check expects "yes": "yes".
  for (const auto& [text, expected] : cases) {
    const std::string written = write_ok(Value(text));
    EXPECT_EQ(written, expected + "\n") << text;
    expect_reads_back(written, Value(text));
    EXPECT_EQ(write_ok(Value(mapping_of({{text, text}}))), expected + ": " + expected + "\n") << text;
  }
}

TEST(YamlWriterGolden, SpellsOtherScalarsInOneFormEach) {
  // Finite floats keep a decimal point even with an exponent, as in 1.0 and 1.0e+20, because a
  // bare 1 is how the integer is written and would read back as another type.
  const std::pair<Value, std::string> cases[] = {
      {Value(), "null"},
      {Value(true), "true"},
      {Value(false), "false"},
      {Value(0), "0"},
      {Value(-5), "-5"},
      {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value(0.0), "0.0"},
      {Value(-0.0), "-0.0"},
      {Value(1.0), "1.0"},
      {Value(1.5), "1.5"},
      {Value(0.1), "0.1"},
      {Value(123456789.0), "123456789.0"},
      {Value(1e15), "1.0e+15"},
      {Value(1e20), "1.0e+20"},
      {Value(2.5e-3), "0.0025"},
      {Value(1e-7), "1.0e-07"},
      {Value(5e-324), "5.0e-324"},
      {Value(std::numeric_limits<double>::infinity()), ".inf"},
      {Value(-std::numeric_limits<double>::infinity()), "-.inf"},
      {Value(std::numeric_limits<double>::quiet_NaN()), ".nan"},
      {Value(Sequence{}), "[]"},
      {Value(Mapping{}), "{}"},
  };
  for (const auto& [value, expected] : cases) {
    const std::string written = write_ok(value);
    EXPECT_EQ(written, expected + "\n");
    // The .nan row passes only if Value's equality holds NaN equal to NaN, which a plain
    // comparison of doubles does not.
    expect_reads_back(written, value);
  }
  // Doubles compare -0.0 equal to 0.0, so the sign gets a check of its own on the value read back.
  EXPECT_TRUE(std::signbit(*read(write_ok(Value(-0.0))).value().as_float()));
}

TEST(YamlWriterGolden, WritesBlockStyleWithTwoBlankIndentation) {
  Mapping tavro = mapping_of({
      {"displayName", "Tavro"},
      {"apiKeyEnv", "TAVRO_DSH_API_KEY"},
      {"api", "openai-completions"},
      {"baseURL", "https://127.0.0.1:18443/v1"},
      {"models", Sequence{mapping_of({{"id", "deepseek-chat"}, {"name", "C# coder"}}),
                          mapping_of({{"id", "0o17"}, {"contextWindow", 128000}})}},
  });
  // Puts each kind of child under a key: nested and empty mappings, nested and empty sequences, a
  // boolean and a null.
  Value entry(mapping_of({
      {"id", "llm-pi-ai"},
      {"config", mapping_of({{"providers", mapping_of({{"tavro", tavro}, {"other", Mapping{}}})}})},
      {"disabled", false},
      {"insert", Sequence{}},
      {"matrix", Sequence{Sequence{1, 2.5}, Sequence{}}},
      {"note", Value()},
  }));
  // Items of a sequence stand two columns right of their key: models at column 8, its dashes at
  // 10. The first member of an item shares the line with the dash and the rest align with it at
  // 12. Empty collections have no block form, so they stay on the key's line as {} or [].
  const std::string expected =
      "- id: llm-pi-ai\n"
      "  config:\n"
      "    providers:\n"
      "      tavro:\n"
      "        displayName: Tavro\n"
      "        apiKeyEnv: TAVRO_DSH_API_KEY\n"
      "        api: openai-completions\n"
      "        baseURL: https://127.0.0.1:18443/v1\n"
      "        models:\n"
      "          - id: deepseek-chat\n"
      "            name: \"C\\x23 coder\"\n"
      "          - id: \"0o17\"\n"
      "            contextWindow: 128000\n"
      "      other: {}\n"
      "  disabled: false\n"
      "  insert: []\n"
      "  matrix:\n"
      "    - - 1\n"
      "      - 2.5\n"
      "    - []\n"
      "  note: null\n";
  const Value patch(Sequence{entry});
  EXPECT_EQ(write_ok(patch), expected);
  // Reads the frozen text rather than the written one, so the expectation itself is shown to mean
  // the same tree.
  expect_reads_back(expected, patch);

  // A mapping at the top has no dash before it, so its keys start at column 0.
  const std::string credentials = write_ok(Value(mapping_of({
      {"version", 1},
      {"refs", mapping_of({{"TAVRO_DSH_API_KEY", "sk-test"}})},
      {"records", Mapping{}},
  })));
  EXPECT_EQ(credentials, "version: 1\nrefs:\n  TAVRO_DSH_API_KEY: sk-test\nrecords: {}\n");
}

TEST(YamlWriterGolden, WritesAtAGivenIndentation) {
  const Value entry(
      mapping_of({{"id", "credentials"}, {"list", Sequence{"a", mapping_of({{"k", "v"}, {"j", Sequence{}}})}}}));
  // The indentation applies to every line, the first included, and nested levels add their two
  // blanks on top of it.
  const std::string expected =
      "    - id: credentials\n"
      "      list:\n"
      "        - a\n"
      "        - k: v\n"
      "          j: []\n";
  EXPECT_EQ(write_ok(Value(Sequence{entry}), 4), expected);
  expect_reads_back(expected, Value(Sequence{entry}));
  EXPECT_EQ(write_ok(entry, 2), "  id: credentials\n  list:\n    - a\n    - k: v\n      j: []\n");
  EXPECT_EQ(write_ok(Value("x"), 2), "  x\n");
  // The argument counts blanks, not levels, so an odd number such as 3 is taken as it is.
  EXPECT_EQ(write_ok(Value(Mapping{}), 3), "   {}\n");
}

TEST(YamlWriterGolden, WritesComplexAndLongKeysExplicitly) {
  // Covers keys of each kind. Only the two non-empty collections need the explicit "? " form.
  const Value value(mapping_of({
      {Sequence{"a", "b"}, "c"},
      {mapping_of({{"k", "v"}}), Sequence{1}},
      {Mapping{}, "x"},
      {Sequence{}, "y"},
      {1, "int"},
      {1.5, "float"},
      {Value(), "n"},
      {true, "t"},
      {"", "empty"},
  }));
  // After an explicit key a scalar follows the colon on the same line, while a non-empty sequence
  // starts on the next. The values y and n are quoted as YAML 1.1 booleans, but the keys 1, 1.5,
  // null and true stay bare because they are not strings.
  const std::string expected =
      "? - a\n"
      "  - b\n"
      ": c\n"
      "? k: v\n"
      ":\n"
      "  - 1\n"
      "{}: x\n"
      "[]: \"y\"\n"
      "1: int\n"
      "1.5: float\n"
      "null: \"n\"\n"
      "true: t\n"
      "\"\": empty\n";
  EXPECT_EQ(write_ok(value), expected);
  expect_reads_back(expected, value);

  // libyaml takes an implicit key of at most 1024 characters.
  const std::string longest(1024, 'k');
  const std::string too_long(1025, 'k');
  const std::string quoted_long(1022, 'q');  // 1024 bytes with its quotes
  // The limit applies to the key as written, not to the string. The third key has 1023 characters,
  // but # becomes the four bytes \x23, so with its quotes it takes 4 + 1022 + 2 = 1028 and needs
  // the explicit form.
  const Value keys(mapping_of({{longest, 1}, {too_long, 2}, {"#" + quoted_long, 3}}));
  const std::string written = write_ok(keys);
  EXPECT_EQ(written, longest + ": 1\n? " + too_long + "\n: 2\n? \"\\x23" + quoted_long + "\"\n: 3\n");
  expect_reads_back(written, keys);
  // The escaped quote takes 2 bytes, the rest 1020 and the enclosing quotes 2: exactly 1024, so
  // the key stays implicit.
  const Value fits(mapping_of({{"\"" + std::string(1020, 'q'), 1}}));  // "\"qqq...": 1024 bytes
  EXPECT_EQ(write_ok(fits), "\"\\\"" + std::string(1020, 'q') + "\": 1\n");
  expect_reads_back(write_ok(fits), fits);
}

TEST(YamlWriter, NeverWritesReferenceCharactersLiterally) {
  // Has the five characters at the start, after blanks, inside words and before a colon, and is
  // then used as key, value, item and part of a collection key.
  const std::string nasty = "!&*#< !x &y *z #c <<: x";
  const Value value(
      mapping_of({{nasty, Sequence{nasty, mapping_of({{"k" + nasty, nasty}})}}, {Sequence{nasty}, nasty}}));
  const std::string written = write_ok(value);
  EXPECT_EQ(written.find_first_of("!&*#<"), std::string::npos) << written;
  expect_reads_back(written, value);
}

TEST(YamlWriter, WritesIntegersBeyondSixtyFourBitsBackAsTheirText) {
  // The numbers lie just outside the signed 64-bit range or far beyond it: one below the minimum,
  // and 0x8000000000000000, which is one above the maximum. The hexadecimal one must come back in
  // hexadecimal.
  for (const char* text : {"a: 123456789012345678901234567890\n", "- -9223372036854775809\n- 0x8000000000000000\n"}) {
    auto value = read(text);
    ASSERT_TRUE(value.ok()) << text;
    EXPECT_EQ(write_ok(*value), text);
  }
  // Only an integer's text may stand under the int tag without the tag itself.
  EXPECT_EQ(write(Value(Tagged(std::string(kWideIntegerTag), "12 # x"))).error(), WriteError::TaggedValue);
}

TEST(YamlWriter, RefusesWhatItCannotWriteFaithfully) {
  // The tagged value sits three collections down, and the whole write still fails instead of
  // leaving out the tag.
  const Value tagged(mapping_of({{"a", Sequence{1, mapping_of({{"b", Tagged("!env", "X")}})}}}));
  ASSERT_FALSE(write(tagged).ok());
  EXPECT_EQ(write(tagged).error(), WriteError::TaggedValue);
  EXPECT_EQ(write(Value(mapping_of({{Tagged("!k", "a"), 1}}))).error(), WriteError::TaggedValue);
  // The byte FF occurs nowhere in UTF-8. In the next check C3 opens a two-byte character that
  // never ends, this time in a key.
  EXPECT_EQ(write(Value(Sequence{"ok", "bad\xFF"})).error(), WriteError::InvalidUtf8);
  EXPECT_EQ(write(Value(mapping_of({{"\xC3", 1}}))).error(), WriteError::InvalidUtf8);

  // As deep as the reader reads, and no deeper.
  for (const Value& innermost : {Value(1), Value(Sequence{}), Value(Mapping{})}) {
    // An empty collection is a level itself, so 127 wrappers around it make the same 128 levels as
    // 128 wrappers around a scalar. One more wrapper makes 129 and is refused.
    const Value deepest = nested_sequences(innermost.as_int() ? 128 : 127, innermost);
    expect_reads_back(write_ok(deepest), deepest);
    EXPECT_EQ(write(Value(Sequence{deepest})).error(), WriteError::TooDeep);
  }
  // Nests through keys instead of values: 127 mappings around an empty one are again 128 levels,
  // so depth in a key counts the same.
  Value deep_key(Mapping{});
  for (int i = 0; i < 127; ++i) deep_key = Value(mapping_of({{deep_key, 1}}));
  expect_reads_back(write_ok(deep_key), deep_key);
  EXPECT_EQ(write(Value(mapping_of({{deep_key, 1}}))).error(), WriteError::TooDeep);
}

TEST(YamlWriter, WhatItReadsItWritesBackToAnEqualTree) {
  // Uses styles that the golden texts do not: anchors and aliases, literal and folded blocks, flow
  // collections, an explicit tag, single quotes and a byte order mark. Only the trees are
  // compared, so the style may change. The escape \xFF here is the character U+00FF, not the raw
  // byte refused above.
  const char* documents[] = {
      "a: &x {k: [1, 2.0, \"3\"]}\nb: *x\nc: |\n  two\n  lines\nd: >\n  folded\n  text\n",
      "- [a, [b, [c, {}]]]\n- {x: {y: {z: []}}}\n- ? [k]\n  : v\n- !!str 12\n- ''\n- ~\n",
      "\"\\x00\\x85\\u2028\\t\": \"\\xFF\\u00e9 \\U0001F600\"\n'yes': 'on'\n12:30: 1_000\n",
      "\xEF\xBB\xBFversion: 1\nrefs:\n  TAVRO_DSH_API_KEY: 'sk-#1'\nrecords:\n  r: [1, -0.0, .inf, .nan]\n",
  };
  for (const char* document : documents) {
    const Value value = read(document).value();
    expect_reads_back(write_ok(value), value);
    // A deeper starting column must not change what is read.
    expect_reads_back(write_ok(value, 6), value);
  }
}

}  // namespace
}  // namespace tavro::yaml
