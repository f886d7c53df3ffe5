/*
 * Checks the value type by itself, with values built in code and no YAML text read. Equality and
 * hashing come first, because mapping lookups find a key by comparing values, and so the tests on
 * editing and access rest on the same rules. The later tests fix how mappings change in place,
 * what a copy shares with its source, and when a lookup sees through a tag.
 */
#include "formats/yaml/yaml_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/yaml_print.h"

namespace tavro::yaml {
namespace {

Mapping mapping_of(std::initializer_list<std::pair<Value, Value>> pairs) {
  Mapping mapping;
  for (const auto& [key, value] : pairs) mapping.set(key, value);
  return mapping;
}

// Gives the keys in stored order, which is what the edit tests check. Every key must be a string,
// since the result of as_string is dereferenced without a test.
std::vector<std::string> string_keys(const Mapping& mapping) {
  std::vector<std::string> keys;
  for (const auto& entry : mapping) keys.push_back(*entry.key.as_string());
  return keys;
}

TEST(YamlValueEquality, ComparesKindAndContentWithMappingsOrderFree) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Value a;
    Value b;
    bool equal;
  };
  // Numbers of different kinds differ even when they are numerically equal, so 1 is not 1.0, also
  // inside a mapping. Tags belong to the value and are compared with regard to case. NaN equals
  // itself here, so that it can serve as a key that is found again.
  const Case cases[] = {
      {Value(1), Value(1.0), false},
      {Value(1), Value("1"), false},
      {Value(), Value(""), false},
      {Value(), Value(Mapping{}), false},
      {Value(Sequence{}), Value(Mapping{}), false},
      {Value(true), Value(1), false},
      {Value(nan), Value(nan), true},
      {Value(0.0), Value(-0.0), true},
      {Value(Sequence{1, 2}), Value(Sequence{2, 1}), false},
      {Value(mapping_of({{"a", 1}, {"b", Sequence{"x"}}})), Value(mapping_of({{"b", Sequence{"x"}}, {"a", 1}})), true},
      {Value(mapping_of({{"a", 1}})), Value(mapping_of({{"a", 1.0}})), false},
      {Value(mapping_of({{"a", 1}})), Value(mapping_of({{"a", 1}, {"b", 2}})), false},
      {Value(mapping_of({{1, "x"}})), Value(mapping_of({{"1", "x"}})), false},
      {Value(Tagged("!env", "X")), Value("X"), false},
      {Value(Tagged("!env", "X")), Value(Tagged("!ENV", "X")), false},
      {Value(Tagged("!env", "X")), Value(Tagged("!env", "X")), true},
      {Value(Tagged("!a", Tagged("!b", 1))), Value(Tagged("!a", Tagged("!b", 1))), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << static_cast<int>(c.a.kind()) << " vs " << static_cast<int>(c.b.kind());
    // Equality must not depend on the side a value stands on.
    EXPECT_EQ(c.b == c.a, c.equal);
    if (c.equal) {
      // Equal values must hash equally, which takes care for 0.0 and -0.0, whose bits differ, and
      // for mappings with another order of entries. Nothing is required of unequal values, as
      // hashes may collide.
      EXPECT_EQ(hash_value(c.a), hash_value(c.b));
    }
  }
}

TEST(YamlValueEquality, LargeMappingsCompareAsSetsOfPairs) {
  Mapping forward;
  Mapping backward;
  for (int i = 0; i < 100; ++i) forward.set(i, Sequence{i, "v"});
  for (int i = 99; i >= 0; --i) backward.set(i, Sequence{i, "v"});
  EXPECT_EQ(Value(forward), Value(backward));
  EXPECT_EQ(hash_value(Value(forward)), hash_value(Value(backward)));
  // One changed value among a hundred must be noticed. The next set restores it, so that the
  // following check tests the keys alone.
  backward.set(42, Sequence{42, "changed"});
  EXPECT_NE(Value(forward), Value(backward));
  backward.set(42, Sequence{42, "v"});
  backward.remove(Value(7));
  // The size is again 100 and the value is the one key 7 had. Only the key differs, so comparing
  // sizes or values alone would miss it.
  backward.set(1000, Sequence{7, "v"});
  EXPECT_NE(Value(forward), Value(backward));
}

TEST(YamlValueCopy, IsDeepIncludingTaggedValues) {
  Value original(mapping_of({{"outer", mapping_of({{"inner", Sequence{1, Tagged("!t", mapping_of({{"k", "v"}}))}}})}}));
  Value copy = original;
  // Points at the tagged element inside the copy, below two mappings and a sequence. The edit
  // through untagged would reach the original if any of these levels were shared.
  Value* tagged_inner = &(*copy.get("outer")->get("inner")->as_sequence())[1];
  tagged_inner->untagged().as_mapping()->set("k", "changed");
  copy.get("outer")->as_mapping()->set("added", true);
  const Value& kept = (*original.get("outer")->get("inner")->as_sequence())[1];
  EXPECT_EQ(*kept.untagged().get("k")->as_string(), "v");
  EXPECT_EQ(original.get("outer")->get("added"), nullptr);
  EXPECT_NE(original, copy);
}

TEST(YamlMappingEdits, SetReplacesInPlaceAndAppendsNewKeys) {
  Mapping mapping = mapping_of({{"a", 1}, {"b", 2}, {"c", 3}});
  mapping.set("b", "two");
  mapping.set("d", 4);
  EXPECT_EQ(string_keys(mapping), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(*mapping.get("b"), Value("two"));
  // set returns a reference to the value stored in the mapping and not to the argument, so
  // assigning to it changes what get finds.
  Value& stored = mapping.set(Value(Sequence{1}), "sequence key");
  stored = "edited through the reference";
  EXPECT_EQ(*mapping.get(Value(Sequence{1})), Value("edited through the reference"));
  EXPECT_EQ(mapping.get("missing"), nullptr);
}

TEST(YamlMappingEdits, RemoveMovesTheLastPairIntoTheFreedPlace) {
  Mapping mapping = mapping_of({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
  // Removing b from a, b, c, d moves d into its place and gives a, d, c, so removal does not keep
  // the order. Removing c, by then the last entry, moves nothing.
  EXPECT_TRUE(mapping.remove("b"));
  EXPECT_EQ(string_keys(mapping), (std::vector<std::string>{"a", "d", "c"}));
  EXPECT_TRUE(mapping.remove("c"));
  EXPECT_EQ(string_keys(mapping), (std::vector<std::string>{"a", "d"}));
  EXPECT_FALSE(mapping.remove("zzz"));
  // A tagged "a" is a different key from the plain "a", so nothing is removed and the size stays
  // 2.
  EXPECT_FALSE(mapping.remove(Value(Tagged("!t", "a"))));
  EXPECT_EQ(mapping.size(), 2u);
}

TEST(YamlMappingEdits, StringLookupsFindOnlyStringKeys) {
  // Three keys that all look like 1: an integer, a tagged string and a plain string. A lookup by
  // text must find only the last, and the others need a Value of the right kind.
  Mapping mapping = mapping_of({{1, "int"}, {Tagged("!t", "1"), "tagged"}, {"1", "string"}});
  EXPECT_EQ(*mapping.get("1"), Value("string"));
  EXPECT_EQ(*mapping.get(std::string("1")), Value("string"));
  EXPECT_EQ(*Value(mapping).get(std::string("1")), Value("string"));
  EXPECT_EQ(*mapping.get(Value(1)), Value("int"));
  EXPECT_EQ(*mapping.get(Value(Tagged("!t", "1"))), Value("tagged"));
  EXPECT_EQ(mapping.get(Value(1.0)), nullptr);
}

TEST(YamlValueAccess, LooksThroughTagsOnlyWhenAsked) {
  Value tagged(Tagged("!outer", Tagged("!inner", mapping_of({{"id", "x"}}))));
  // get does not look behind a tag and finds nothing, while untagged goes through both nested tags
  // at once. On a value without a tag, untagged gives the value itself.
  EXPECT_EQ(tagged.get("id"), nullptr);
  EXPECT_EQ(*tagged.untagged().get("id"), Value("x"));
  EXPECT_EQ(Value("text").get("id"), nullptr);
  EXPECT_EQ(Value("text").untagged(), Value("text"));
}

TEST(YamlValueAccess, EnsureMappingTurnsNullIntoAnEmptyMappingOnly) {
  Value null_value;
  ASSERT_NE(null_value.ensure_mapping(), nullptr);
  EXPECT_EQ(null_value, Value(Mapping{}));
  // The second call finds the mapping that the first one made and returns it without clearing it,
  // so the entry set here remains.
  null_value.ensure_mapping()->set("k", 1);
  EXPECT_EQ(*null_value.get("k"), Value(1));
  Value text("x");
  // A value that is neither null nor a mapping gives nullptr and stays unchanged, so callers must
  // check the result before they use it.
  EXPECT_EQ(text.ensure_mapping(), nullptr);
  EXPECT_EQ(text, Value("x"));
  Value sequence(Sequence{});
  EXPECT_EQ(sequence.ensure_mapping(), nullptr);
}

}  // namespace
}  // namespace tavro::yaml
