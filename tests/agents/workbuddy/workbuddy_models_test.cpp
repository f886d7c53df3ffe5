/*
 * Checks how a models document is read, merged with a connection and written back, working on
 * strings and JSON values without touching the disk. The helpers follow the real path: parsed()
 * turns text into a document, merged() puts the requested ids into a copy of it, and merged_text()
 * adds the final serialisation for the byte-exact tests. managed() supplies the entry that a merge
 * is expected to write. The last test covers the predicates that tell marked, managed and
 * configured entries apart.
 */
#include "agents/workbuddy/workbuddy_models.h"

#include <gtest/gtest.h>

namespace tavro::agents::workbuddy {
namespace {

const WorkBuddyOwner kOwner = workbuddy_owner("https://gateway.test", "ai.tavro.connect");
const std::string kUrl = "https://gateway.test/v1/chat/completions";

// Returns null after a recorded failure, which differs from the empty object that a blank text
// gives.
Json parsed(const std::string& text) {
  auto document = parse_workbuddy_models(text);
  EXPECT_TRUE(document.ok()) << document.error();
  return document.ok() ? *document : Json();
}

// The full entry a merge writes for a new id. Comparisons are on the whole value, so a key added
// to what the merge writes has to be added here as well. The default key is the same as in
// merged().
Json managed(const std::string& id, const std::string& key = "sk-live") {
  return Json{{"apiKey", key}, {"id", id},         {"name", "Tavro"}, {"tavroConnectProviderId", "ai.tavro.connect"},
              {"url", kUrl},   {"vendor", "Tavro"}};
}

// Takes the document by value because the merge edits its argument in place; callers can go on
// using their own copy as the earlier state.
Json merged(Json document, const std::vector<std::string>& ids, const std::string& key = "sk-live") {
  auto status = merge_workbuddy_models(document, ids, key, kOwner);
  EXPECT_TRUE(status.ok()) << status.error();
  return document;
}

std::string merged_text(const std::string& file, const std::vector<std::string>& ids) {
  auto text = workbuddy_models_text(merged(parsed(file), ids));
  EXPECT_TRUE(text.ok());
  return text.ok() ? *text : std::string();
}

TEST(WorkBuddyModelsParse, EmptyTextsAndNullAreAnEmptyObject) {
  // nullopt stands for having no text at all, as when the file does not exist, and gives the same
  // result as an empty text.
  EXPECT_EQ(*parse_workbuddy_models(std::nullopt), Json::object());
  // Repeated byte-order marks at the start are dropped, and Unicode white space such as U+2003 (E2
  // 80 83) counts as blank. The literal null is accepted as well and becomes an object, so a merge
  // can add keys to it.
  for (const std::string text :
       {"", " \n\t", "\xEF\xBB\xBF\xEF\xBB\xBF  \xE2\x80\x83", "null", "\xEF\xBB\xBF null \n"}) {
    EXPECT_EQ(parsed(text), Json::object()) << text;
  }
  // Marks are also dropped in front of real content, and an array root stays an array.
  EXPECT_EQ(parsed("\xEF\xBB\xBF[1]"), Json::array({1}));
}

TEST(WorkBuddyModelsParse, RefusesWhatIsNoModelDocument) {
  // The first three are valid JSON but have a scalar root, which has no place for entries. "{} {}"
  // fails because text follows the complete document. The byte FF cannot occur in UTF-8, and it is
  // reported as an encoding problem, not as bad JSON.
  const std::pair<std::string, std::string> cases[] = {
      {"5", "invalid_config: WorkBuddy models.json must be an object or array"},
      {"\"models\"", "invalid_config: WorkBuddy models.json must be an object or array"},
      {"true", "invalid_config: WorkBuddy models.json must be an object or array"},
      {"{\"models\": [}", "invalid_config: WorkBuddy models.json contains invalid JSON"},
      {"{} {}", "invalid_config: WorkBuddy models.json contains invalid JSON"},
      // Byte-order marks count only before the white space.
      {" \xEF\xBB\xBF{}", "invalid_config: WorkBuddy models.json contains invalid JSON"},
      {"{\"apiKey\": \"sk-\xFF\"}", "invalid_config: WorkBuddy models.json must use UTF-8"},
  };
  for (const auto& [text, error] : cases) {
    auto document = parse_workbuddy_models(text);
    ASSERT_FALSE(document.ok()) << text;
    EXPECT_EQ(document.error(), error) << text;
  }
}

TEST(WorkBuddyModelsParse, NestingBeyond128IsInvalidJson) {
  // Builds `depth` opening brackets followed by as many closing ones, so 128 is the deepest
  // accepted document and 129 the first refused.
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_workbuddy_models(nested(128)).ok());
  auto deep = parse_workbuddy_models(nested(129));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "invalid_config: WorkBuddy models.json contains invalid JSON");
  // A very deep text has to come back as an error too, without exhausting the stack on the way.
  EXPECT_FALSE(parse_workbuddy_models(nested(100000)).ok());
}

TEST(WorkBuddyModelsParse, OfDuplicateKeysTheLastWins) {
  // Duplicates are replaced, not combined: the whole first `models` array disappears with its
  // entry, and the apiKey 1 gives way to "k" although the type differs.
  EXPECT_EQ(parsed(R"({"models": [{"id": "a", "id": "b"}], "models": [{"id": "c", "apiKey": 1, "apiKey": "k"}]})"),
            (Json{{"models", Json::array({Json{{"apiKey", "k"}, {"id", "c"}}})}}));
}

TEST(WorkBuddyModelsMerge, ObjectFileExactBytes) {
  // "x-model" is the user's and passes through with its own key. " gpt-a " matches the requested
  // "gpt-a" once trimmed, so it is rewritten: contextWindow 1000 carries over, while `note` and
  // the old url go. "gpt-b" is new and is appended to both lists; "gpt-a" is already in
  // availableModels and is not repeated.
  const std::string file =
      R"({"theme": "dark", "availableModels": ["x-model", "gpt-a"],
          "models": [{"id": "x-model", "name": "X", "url": "https://x.test", "apiKey": "sk-user"},
                     {"id": " gpt-a ", "contextWindow": 1000, "note": "mine", "url": "https://old.test"}]})";
  // Pins the layout as well as the values: two-space indentation, keys in sorted order and one
  // final line feed.
  EXPECT_EQ(merged_text(file, {"gpt-a", "gpt-b"}),
            "{\n"
            "  \"availableModels\": [\n"
            "    \"x-model\",\n"
            "    \"gpt-a\",\n"
            "    \"gpt-b\"\n"
            "  ],\n"
            "  \"models\": [\n"
            "    {\n"
            "      \"apiKey\": \"sk-user\",\n"
            "      \"id\": \"x-model\",\n"
            "      \"name\": \"X\",\n"
            "      \"url\": \"https://x.test\"\n"
            "    },\n"
            "    {\n"
            "      \"apiKey\": \"sk-live\",\n"
            "      \"contextWindow\": 1000,\n"
            "      \"id\": \"gpt-a\",\n"
            "      \"name\": \"Tavro\",\n"
            "      \"tavroConnectProviderId\": \"ai.tavro.connect\",\n"
            "      \"url\": \"https://gateway.test/v1/chat/completions\",\n"
            "      \"vendor\": \"Tavro\"\n"
            "    },\n"
            "    {\n"
            "      \"apiKey\": \"sk-live\",\n"
            "      \"id\": \"gpt-b\",\n"
            "      \"name\": \"Tavro\",\n"
            "      \"tavroConnectProviderId\": \"ai.tavro.connect\",\n"
            "      \"url\": \"https://gateway.test/v1/chat/completions\",\n"
            "      \"vendor\": \"Tavro\"\n"
            "    }\n"
            "  ],\n"
            "  \"theme\": \"dark\"\n"
            "}\n");
}

TEST(WorkBuddyModelsMerge, ArrayFileExactBytes) {
  // An array root must stay an array. The items 7 and "text" are no entries but keep their places,
  // while the old "gpt-a" leaves the middle and its rewritten form goes to the end. Its vendor
  // "Other" is overwritten.
  const std::string file = R"([{"id": "mine", "url": "u"}, 7, {"id": "gpt-a", "supportsImages": true,
                               "maxOutputTokens": 8192, "vendor": "Other"}, "text"])";
  EXPECT_EQ(merged_text(file, {"gpt-a"}),
            "[\n"
            "  {\n"
            "    \"id\": \"mine\",\n"
            "    \"url\": \"u\"\n"
            "  },\n"
            "  7,\n"
            "  \"text\",\n"
            "  {\n"
            "    \"apiKey\": \"sk-live\",\n"
            "    \"id\": \"gpt-a\",\n"
            "    \"maxOutputTokens\": 8192,\n"
            "    \"name\": \"Tavro\",\n"
            "    \"supportsImages\": true,\n"
            "    \"tavroConnectProviderId\": \"ai.tavro.connect\",\n"
            "    \"url\": \"https://gateway.test/v1/chat/completions\",\n"
            "    \"vendor\": \"Tavro\"\n"
            "  }\n"
            "]\n");
  // A missing or empty file becomes the object form that holds only `models`.
  EXPECT_EQ(merged_text("", {"m"}),
            "{\n"
            "  \"models\": [\n"
            "    {\n"
            "      \"apiKey\": \"sk-live\",\n"
            "      \"id\": \"m\",\n"
            "      \"name\": \"Tavro\",\n"
            "      \"tavroConnectProviderId\": \"ai.tavro.connect\",\n"
            "      \"url\": \"https://gateway.test/v1/chat/completions\",\n"
            "      \"vendor\": \"Tavro\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST(WorkBuddyModelsMerge, UserEntriesStayAndOnlyCapabilitiesCarry) {
  // Taking over a user's entry for a requested id keeps five capability keys and nothing else:
  // `extra` and the key "user-a" are lost. X was not requested and keeps its own key.
  const Json document = parsed(R"({"models": [
      {"id": "X", "apiKey": "user"},
      {"id": "A", "contextWindow": 1000, "maxInputTokens": 10, "maxOutputTokens": 20, "supportsImages": false,
       "supportsToolCall": true, "extra": "gone", "apiKey": "user-a"}]})");
  Json carried_a = managed("A");
  for (const char* key : {"contextWindow", "maxInputTokens", "maxOutputTokens", "supportsImages", "supportsToolCall"}) {
    // Index 1 is A in the input. Copying from there, and not repeating literals, also checks that
    // numbers and booleans keep their types.
    carried_a[key] = document["models"][1][key];
  }
  EXPECT_EQ(merged(document, {"A", "B"}),
            (Json{{"models", Json::array({Json{{"apiKey", "user"}, {"id", "X"}}, carried_a, managed("B")})}}));
}

TEST(WorkBuddyModelsMerge, AnEarlierConnectionIsReplacedKeepingWhatTheUserAddedToItsEntries) {
  // After this merge `models` holds X, A and B at indexes 0, 1 and 2, which the edits below rely
  // on.
  Json connected = merged(parsed(R"({"availableModels": ["X", "A", "B"], "models": [{"id": "X"}]})"), {"A", "B"});
  connected["models"][2]["temperature"] = 0.5;  // the user's own key on the managed B
  // This edit must not survive: the key comes from the new connection, whereas the user's extra
  // `temperature` stays because the entry was already managed.
  connected["models"][2]["apiKey"] = "sk-edited";
  Json expected_b = managed("B", "sk-new");
  expected_b["temperature"] = 0.5;
  // A was managed and is not requested any more, so it leaves both `models` and `availableModels`.
  // X is the user's and stays in both.
  EXPECT_EQ(merged(connected, {"B"}, "sk-new"), (Json{{"availableModels", Json::array({"X", "B"})},
                                                      {"models", Json::array({Json{{"id", "X"}}, expected_b})}}));
  // A is listed again once it is requested again, after the others.
  Json dropped = parsed(R"({"availableModels": ["B"], "models": []})");
  EXPECT_EQ(merged(dropped, {"A", "B"})["availableModels"], Json::array({"B", "A"}));
}

TEST(WorkBuddyModelsMerge, AvailableModelsChangesOnlyWhenItIsANonEmptyArray) {
  // An expected null means that the key must stay absent. An empty array has to stay empty, since
  // it lets every model through, and adding ids would turn it into a filter. In the last case the
  // odd item 3 is kept, A is not repeated and B is appended.
  const std::pair<std::string, Json> cases[] = {
      {R"({"models": []})", nullptr},
      {R"({"availableModels": [], "models": []})", Json::array()},
      {R"({"availableModels": "all", "models": []})", "all"},
      {R"({"availableModels": {"A": true}, "models": []})", Json{{"A", true}}},
      {R"({"availableModels": [3, "A", "X"], "models": []})", Json::array({3, "A", "X", "B"})},
  };
  for (const auto& [file, expected] : cases) {
    const Json document = merged(parsed(file), {"A", "B"});
    if (expected.is_null()) {
      EXPECT_FALSE(document.contains("availableModels")) << file;
    } else {
      EXPECT_EQ(document["availableModels"], expected) << file;
    }
  }
}

TEST(WorkBuddyModelsMerge, ModelsOfTheWrongTypeAreRefused) {
  for (const std::string file : {R"({"models": {}})", R"({"models": "A"})", R"({"models": 0})"}) {
    Json document = parsed(file);
    auto status = merge_workbuddy_models(document, {"A"}, "k", kOwner);
    ASSERT_FALSE(status.ok()) << file;
    EXPECT_EQ(status.error(), "invalid_config: WorkBuddy models must be an array");
    // A refused merge leaves the document as it was, so the check for the type has to come before
    // the first edit.
    EXPECT_EQ(document, parsed(file));
  }
  // A null `models` is treated like a missing one and becomes an array; the unrelated key stays.
  EXPECT_EQ(merged(parsed(R"({"models": null, "k": 1})"), {"A"}),
            (Json{{"k", 1}, {"models", Json::array({managed("A")})}}));
}

TEST(WorkBuddyModelsMerge, MergingTheSameConnectionAgainChangesNothing) {
  // On the first merge A is still the user's entry and contextWindow 5 carries over; on the second
  // it is already managed and must come through unchanged. A preview without changes depends on
  // this stability.
  const Json once = merged(
      parsed(R"({"availableModels": ["X"], "models": [{"id": "X"}, {"id": "A", "contextWindow": 5}]})"), {"A", "B"});
  EXPECT_EQ(merged(once, {"A", "B"}), once);
}

TEST(WorkBuddyModelEntries, Predicates) {
  // The variants differ from `marked` by small steps: by_name has lost the mark, other_mark
  // carries another app's, elsewhere has a slash added to the url, and renamed has neither the
  // mark nor the expected name.
  const Json marked = managed("A");
  Json by_name = marked;
  by_name.erase("tavroConnectProviderId");
  Json other_mark = marked;
  other_mark["tavroConnectProviderId"] = "ai.other.app";
  Json elsewhere = marked;
  elsewhere["url"] = "https://gateway.test/v1/chat/completions/";
  Json renamed = by_name;
  renamed["name"] = "Mine";

  EXPECT_TRUE(is_marked_entry(marked, kOwner));
  EXPECT_FALSE(is_marked_entry(by_name, kOwner));
  EXPECT_FALSE(is_marked_entry(other_mark, kOwner));
  // A value that is no object is answered with false, even when it contains a marked entry.
  // Documents may hold such items.
  EXPECT_FALSE(is_marked_entry(Json::array({marked}), kOwner));

  EXPECT_TRUE(is_managed_workbuddy_entry(marked, kOwner));
  EXPECT_TRUE(is_managed_workbuddy_entry(by_name, kOwner));
  EXPECT_TRUE(is_managed_workbuddy_entry(other_mark, kOwner));  // still named Tavro by Tavro
  // The mark is not enough without the exact gateway url. This keeps a merge from replacing an
  // entry that the user has pointed somewhere else.
  EXPECT_FALSE(is_managed_workbuddy_entry(elsewhere, kOwner));
  // Without the mark, the name decides whether an entry is ours; a renamed one belongs to the user
  // and must survive.
  EXPECT_FALSE(is_managed_workbuddy_entry(renamed, kOwner));

  const Json bare = Json::object();
  const Json listed = Json{{"availableModels", Json::array({"B", "A"})}};
  const Json unlisted = Json{{"availableModels", Json::array({"B"})}};
  EXPECT_TRUE(is_configured_entry(marked, bare, kOwner));
  // Configured is wider than managed: this same entry was refused as managed above, yet it does
  // give a working connection.
  EXPECT_TRUE(is_configured_entry(renamed, bare, kOwner));  // any entry on the gateway with a key
  EXPECT_TRUE(is_configured_entry(marked, listed, kOwner));
  EXPECT_FALSE(is_configured_entry(marked, unlisted, kOwner));
  EXPECT_TRUE(is_configured_entry(marked, Json{{"availableModels", Json::array()}}, kOwner));
  EXPECT_TRUE(is_configured_entry(marked, Json{{"availableModels", "B"}}, kOwner));
  EXPECT_FALSE(is_configured_entry(elsewhere, bare, kOwner));
  // The key and the id are judged after trimming, so white space alone counts as missing.
  Json blank_key = marked;
  blank_key["apiKey"] = " \t";
  EXPECT_FALSE(is_configured_entry(blank_key, bare, kOwner));
  Json blank_id = marked;
  blank_id["id"] = "  ";
  EXPECT_FALSE(is_configured_entry(blank_id, bare, kOwner));
  Json spaced_id = marked;
  spaced_id["id"] = " A ";
  // The id is trimmed before the lookup, so " A " is found as "A" in the list.
  EXPECT_TRUE(is_configured_entry(spaced_id, listed, kOwner));
}

}  // namespace
}  // namespace tavro::agents::workbuddy
