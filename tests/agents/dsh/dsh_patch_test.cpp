/*
 * Checks the editing of a single profile patch text, from the raw line scan up to the complete
 * splice. The DshSplice tests send text through connect or connected into connected_dsh_profile,
 * which reads the YAML, finds the llm-pi-ai entry, replaces or appends it, and compares the reread
 * result with what was expected. The DshRender tests call the replacing step directly with other
 * entries, and the remaining tests cover entry lookup and the text scans. Results are compared as
 * whole strings, so a lost comment or blank line fails a test just as a wrong value does.
 */
#include <gtest/gtest.h>

#include "agents/dsh/dsh_files.h"
#include "agents/dsh/dsh_model.h"
#include "agents/dsh/dsh_patch_document.h"
#include "agents/dsh/dsh_patch_lines.h"
#include "agents/dsh/dsh_patch_splice.h"
#include "agents/dsh/dsh_preview.h"
#include "formats/yaml/yaml_reader.h"
#include "formats/yaml/yaml_writer.h"
#include "support/yaml_print.h"

namespace tavro::agents::dsh {
namespace {

constexpr std::string_view kGateway = "https://gateway.example";

// Errors are compared in full, the code before the colon as well as the text after it, so
// rewording a message means changing it here too.
const std::string kBlockMessage = "invalid_config: Use a block YAML sequence for DeepSeek Harness profile patches";
const std::string kTagMessage =
    "invalid_config: Edit the DeepSeek Harness patch containing YAML tags or references in its native settings";
const std::string kUnrelatedMessage = "invalid_config: The edited DeepSeek Harness patch changes unrelated YAML";
const std::string kRouteMessage =
    "dsh_config_conflict: DeepSeek Harness already defines the tavro route in a provider plugin";

// A parse failure is recorded without ending the test, because the fatal gtest assertions need a
// function returning void. The caller then gets a default value.
yaml::Value yaml_of(std::string_view text) {
  auto value = yaml::read(text);
  EXPECT_TRUE(value) << text << ": " << (value ? "" : value.error().message());
  return value ? std::move(value).value() : yaml::Value();
}

// The model becomes the id of the first models item and its label becomes that item's name, as the
// last two lines of kManagedEntry show.
const Json kPayload{{"model", "deepseek-v4"}, {"modelLabels", {{"deepseek-v4", "DeepSeek V4"}}}};

// What the preview does to one (web) profile patch: the managed provider (kept
// when it is the program's own) spliced into the text.
Result<std::string> connect(std::string_view text, const Json& payload = kPayload) {
  return connected_dsh_profile(text, kWebProfile, payload, kGateway);
}

// On failure this records the error and returns a marker text, so the comparison in the caller
// fails readably instead of dereferencing an empty result.
std::string connected(std::string_view text, const Json& payload = kPayload) {
  auto result = connect(text, payload);
  EXPECT_TRUE(result) << result.error();
  return result ? std::move(result).value() : std::string("<failed>");
}

// Success is prefixed with "ok: ", so a text that was wrongly accepted can never equal an expected
// error, and one comparison covers both outcomes.
std::string error_of(const Result<std::string>& result) { return result ? "ok: " + *result : result.error(); }

const std::string kManagedEntry =
    "- id: llm-pi-ai\n"
    "  config:\n"
    "    providers:\n"
    "      tavro:\n"
    "        displayName: Tavro\n"
    "        apiKeyEnv: TAVRO_DSH_API_KEY\n"
    "        api: openai-completions\n"
    "        baseURL: https://gateway.example/v1\n"
    "        models:\n"
    "          - id: deepseek-v4\n"
    "            name: DeepSeek V4\n";

// A patch as people write them: comments everywhere, blank lines, a document
// start and a document end line, entries before and after the managed one.
const std::string kHandEdited =
    "# Profile patch for the web profile\n"
    "---\n"
    "- id: logger   # noisy on purpose\n"
    "  config:\n"
    "    level: 'debug'\n"
    "\n"
    "# the model plugin\n"
    "- id: llm-pi-ai\n"
    "  # indented comment, part of the entry\n"
    "  config:\n"
    "    providers:\n"
    "      local: {baseURL: \"http://localhost:8080/v1\", api: openai-completions}\n"
    "  priority: 3\n"
    "# trailing comment after llm-pi-ai\n"
    "\n"
    "-   id: tools\n"
    "    insert:\n"
    "      - name: \"@deepseek-ai/dsh-tools\"\n"
    "        config: {provider: local}\n"
    "...\n"
    "# after the document\n";

// The managed entry is written anew from its values: the flow mapping of local becomes block
// style, its quotes go, and the indented comment inside the entry is lost. The sibling provider
// and the priority key survive, and the bytes before and after the entry are untouched.
TEST(DshSplice, ReplacesOnlyTheManagedEntryOfAHandEditedPatch) {
  const std::string result = connected(kHandEdited);
  const std::size_t start = kHandEdited.find("- id: llm-pi-ai");
  // A comment in the first column after the entry counts as outside it, so the replaced range ends
  // here and the comment is kept.
  const std::size_t end = kHandEdited.find("# trailing comment");
  EXPECT_EQ(result, kHandEdited.substr(0, start) +
                        "- id: llm-pi-ai\n"
                        "  config:\n"
                        "    providers:\n"
                        "      local:\n"
                        "        baseURL: http://localhost:8080/v1\n"
                        "        api: openai-completions\n"
                        "      tavro:\n"
                        "        displayName: Tavro\n"
                        "        apiKeyEnv: TAVRO_DSH_API_KEY\n"
                        "        api: openai-completions\n"
                        "        baseURL: https://gateway.example/v1\n"
                        "        models:\n"
                        "          - id: deepseek-v4\n"
                        "            name: DeepSeek V4\n"
                        "  priority: 3\n" +
                        kHandEdited.substr(end));
}

// Reconnecting must be byte-stable; otherwise each preview would report a change for a profile
// that is already connected.
TEST(DshSplice, ASecondConnectionLeavesTheTextAsItIs) {
  const std::string once = connected(kHandEdited);
  EXPECT_EQ(connected(once), once);
  // The same holds for a patch the program created.
  EXPECT_EQ(connected(connected("")), kManagedEntry);
}

// The labels hold characters that the text checks refuse in a managed entry. The writer has to
// spell them so that the checks pass while a YAML reader still gets the original label, or the
// program would refuse its own output at the next connection.
TEST(DshSplice, LabelsWithCommentAndReferenceCharactersReadBackAndPassTheNextPreview) {
  const Json payload{{"model", "deepseek-v4"},
                     {"models", {"deepseek-v4", "*star", "!bang"}},
                     {"modelLabels", {{"deepseek-v4", "C# coder *fast* !new &co <<: #"}, {"!bang", "!!"}}}};
  const std::string text = connected(kHandEdited, payload);
  const std::size_t start = text.find("- id: llm-pi-ai");
  const std::size_t end = text.find("# trailing comment");
  // The checks apply to the managed entry alone, since the rest of the hand-edited text is full of
  // comment marks.
  const std::string entry = text.substr(start, end - start);
  EXPECT_FALSE(reject_yaml_tags(entry)) << entry;
  EXPECT_FALSE(contains_hash_mark(entry)) << entry;

  auto document = dsh_profile_sequence(text);
  ASSERT_TRUE(document) << document.error();
  auto provider = find_dsh_tavro_provider(document->items);
  // Two things can go wrong here: the lookup may fail with an error, or it may succeed with a null
  // pointer when there is no such provider.
  ASSERT_TRUE(provider && *provider) << (provider ? "none" : provider.error());
  const yaml::Value& models = *(*provider)->get("models");
  // The selected model comes first and is not repeated although the models list names it too, so
  // *star is at index 1 and !bang at index 2.
  EXPECT_EQ(*models.as_sequence()->at(0).get("name"), yaml::Value("C# coder *fast* !new &co <<: #"));
  EXPECT_EQ(*models.as_sequence()->at(1).get("id"), yaml::Value("*star"));
  EXPECT_EQ(*models.as_sequence()->at(2).get("name"), yaml::Value("!!"));
  // The next preview accepts the file and finds nothing to change.
  EXPECT_EQ(connected(text, payload), text);
}

// The insertion point is the document end line if there is one, even with a comment behind it, and
// otherwise the end of the text. Content placed after that line would no longer belong to the
// sequence.
TEST(DshSplice, ANewEntryGoesBeforeTheDocumentEndOrAtTheEnd) {
  EXPECT_EQ(connected("- id: logger\n...\n# after\n"), "- id: logger\n" + kManagedEntry + "...\n# after\n");
  EXPECT_EQ(connected("- id: logger\n... # done\n"), "- id: logger\n" + kManagedEntry + "... # done\n");
  EXPECT_EQ(connected("- id: logger\n# last\n"), "- id: logger\n# last\n" + kManagedEntry);
  // A last line without a line feed gets one.
  EXPECT_EQ(connected("- id: logger"), "- id: logger\n" + kManagedEntry);
}

// With no item to splice next to, the text is rebuilt from its comment and blank lines. The start
// marker, an empty flow sequence and a null are dropped, since a block sequence could not follow
// the last two. A missing final line feed is added so that the new entry starts in the first
// column.
TEST(DshSplice, APatchWithoutEntriesKeepsOnlyItsCommentLines) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"\n", "\n"},
      {"# only a comment", "# only a comment\n"},
      {"# a\n\n  # b\n", "# a\n\n  # b\n"},
      {"[]\n# empty flow sequence\n", "# empty flow sequence\n"},
      {"---\n# c\n", "# c\n"},
      {"null\n", ""},
  };
  for (const auto& [text, kept] : cases) EXPECT_EQ(connected(text), kept + kManagedEntry) << text;
}

// The mark sits before the dash, yet the line must still count as an item line. Its offset is that
// of the mark, which is why replacing this entry removes the mark as well.
TEST(DshSplice, AByteOrderMarkBeforeTheFirstEntryIsReadAndSpliced) {
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(connected(bom + "- id: logger\n"), bom + "- id: logger\n" + kManagedEntry);
  // Replacing the first entry replaces its line, the mark with it.
  EXPECT_EQ(connected(bom + "- id: llm-pi-ai\n- id: logger\n"), kManagedEntry + "- id: logger\n");
}

TEST(DshSplice, APatchThatIsNotOneBlockSequenceIsRefused) {
  // The first two cases are valid sequences, but they have no item line in the first column that
  // could be spliced. The next two fail because the root is not a plain sequence, the two after
  // them fail in the reader with a position, and the last three have an ambiguous or wrongly
  // shaped managed entry.
  const std::pair<std::string, std::string> cases[] = {
      {"[{id: logger}, {id: llm-pi-ai}]\n", kBlockMessage},
      {"  - id: logger\n  - id: llm-pi-ai\n", kBlockMessage},
      {"id: llm-pi-ai\n", "invalid_config: DeepSeek Harness profile must contain a YAML sequence"},
      {"!list\n- id: logger\n", "invalid_config: DeepSeek Harness profile must contain a YAML sequence"},
      {"- id: a\n- id: [b\n", "invalid_config: Invalid DeepSeek Harness profile YAML at line 3, column 1"},
      {"- id: a\n---\n- id: b\n", "invalid_config: Invalid DeepSeek Harness profile YAML at line 2, column 1"},
      {"- id: llm-pi-ai\n- id: llm-pi-ai\n", "dsh_config_conflict: Duplicate llm-pi-ai patch"},
      {"- id: llm-pi-ai\n  config: [a]\n", "invalid_config: DeepSeek Harness llm-pi-ai config must be a mapping"},
      {"- id: llm-pi-ai\n  config:\n    providers: 3\n",
       "invalid_config: DeepSeek Harness providers must be a mapping"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(error_of(connect(text)), error) << text;
}

// Writing the entry anew from its values would lose tags and anchors, so the edit stops. In the
// second case the anchor lies in another entry, and the alias inside the managed one is enough.
// The last case is refused because the check reads raw text and does not know about quotes.
TEST(DshSplice, TagsAndReferencesInTheManagedEntryStopTheEditButNotElsewhere) {
  const std::string refused[] = {
      "- id: llm-pi-ai\n  config: &shared\n    providers: {}\n",
      "- id: base\n  config: &shared {retries: 2}\n- id: llm-pi-ai\n  config:\n    <<: *shared\n",
      "- id: llm-pi-ai\n  priority: !!int 3\n",
      "- id: llm-pi-ai\n  note: !important yes\n",
      "- id: llm-pi-ai\n  note: \"a *starred* word\"\n",
  };
  for (const auto& text : refused) EXPECT_EQ(error_of(connect(text)), kTagMessage) << text;

  // The same constructs outside the managed entry are copied as bytes and never rendered, so they
  // are allowed and must come out unchanged.
  const std::string elsewhere =
      "- id: base\n"
      "  config: &shared {retries: !!int 2}\n"
      "- id: logger\n"
      "  config: *shared\n"
      "- id: llm-pi-ai\n";
  EXPECT_EQ(connected(elsewhere), elsewhere.substr(0, elsewhere.find("- id: llm-pi-ai")) + kManagedEntry);
}

// Here the exclamation mark follows a bracket, a position the text check does not look at. The tag
// therefore reaches the writer, which fails, and the message differs from kTagMessage.
TEST(DshSplice, ATagTheTextTestCannotSeeFailsWhenTheEntryIsWritten) {
  EXPECT_EQ(error_of(connect("- id: llm-pi-ai\n  args: [!env HOME]\n")),
            "invalid_config: Could not render DeepSeek Harness profile");
}

// The conflict needs both the provider plugin's name and the tavro provider in the same inserted
// item. The second text has each of them, but in different items, and is accepted.
TEST(DshSplice, AProviderPluginRoutingTavroStopsTheEdit) {
  const std::string text =
      "- id: llm-pi-ai\n"
      "- id: extras\n"
      "  insert:\n"
      "    - name: '@deepseek-ai/dsh-llm-pi-ai/provider'\n"
      "      config:\n"
      "        provider: tavro\n";
  EXPECT_EQ(error_of(connect(text)), kRouteMessage);
  // Another provider name, or another plugin, is no conflict.
  EXPECT_TRUE(
      connect("- id: x\n  insert:\n    - name: '@deepseek-ai/dsh-llm-pi-ai/provider'\n"
              "      config: {provider: local}\n    - name: other\n      config: {provider: tavro}\n"));
}

TEST(DshSplice, AnEditThatDoesNotReadBackAsExpectedIsRefused) {
  // A quoted scalar continued on a first-column "- " line, and an item after a
  // carriage return alone, which ends a line for YAML but not for the line scan:
  // two item lines for two items, but not the right ones.
  const std::string text =
      "- id: llm-pi-ai\n"
      "  note: \"first\n"
      "- second\"\r- id: logger\n";
  auto document = dsh_profile_sequence(text);
  ASSERT_TRUE(document) << document.error();
  // YAML sees two items and the line scan also finds two item lines, so comparing counts cannot
  // reveal the mismatch. The scan's second line starts inside the quoted note, and only rereading
  // the spliced text shows that other content changed.
  ASSERT_EQ(document->items.size(), 2u);
  EXPECT_EQ(error_of(connect(text)), kUnrelatedMessage);
}

// A null entry pointer asks for removal. The removed range stops at the first-column comment,
// which belongs to the entry that follows.
TEST(DshRender, RemovingAnEntryKeepsTheCommentsAfterIt) {
  const std::string text =
      "- id: credentials\n"
      "  disabled: false\n"
      "# about the next entry\n"
      "- id: logger\n";
  auto document = dsh_profile_sequence(text);
  ASSERT_TRUE(document);
  EXPECT_EQ(error_of(render_dsh_patch(*document, "credentials", nullptr)),
            "ok: # about the next entry\n- id: logger\n");
  // Removing what is not there, or writing what is there, changes nothing.
  EXPECT_EQ(error_of(render_dsh_patch(*document, "absent", nullptr)), "ok: " + text);
  // Equality is judged on the parsed value, so an entry that already has these values leaves the
  // text as it is.
  const yaml::Value same = yaml_of("id: credentials\ndisabled: false\n");
  EXPECT_EQ(error_of(render_dsh_patch(*document, "credentials", &same)), "ok: " + text);
}

// The keys come out with disabled before id, and the headless profile expected in the preview
// tests depends on that order.
TEST(DshRender, TheHeadlessCredentialsEntryIsAppended) {
  const std::string text = connected("- id: logger\n");
  auto document = dsh_profile_sequence(text);
  ASSERT_TRUE(document);
  const yaml::Value credentials = build_dsh_credentials_patch();
  EXPECT_EQ(error_of(render_dsh_patch(*document, "credentials", &credentials)),
            "ok: " + text + "- disabled: false\n  id: credentials\n");
}

// Only a string id in a mapping counts. The tagged id still matches, the number 7 does not match
// "7", the sequence item is passed over, and the trailing space makes the last id a different one,
// so llm-pi-ai is not a duplicate.
TEST(DshPatchDocument, EntriesAreFoundByTheirStringId) {
  const yaml::Value items = yaml_of(
      "- id: llm-pi-ai\n"
      "- id: !named credentials\n"
      "- id: 7\n"
      "- [id]\n"
      "- id: 'llm-pi-ai '\n");
  const yaml::Sequence& entries = *items.as_sequence();
  EXPECT_EQ(*find_unique_entry(entries, "llm-pi-ai"), std::optional<std::size_t>(0));
  EXPECT_EQ(*find_unique_entry(entries, "credentials"), std::optional<std::size_t>(1));
  EXPECT_EQ(*find_unique_entry(entries, "7"), std::nullopt);
  // The result points into the given sequence, so it is valid no longer than the parsed document.
  // An absent id gives a null pointer and not an error.
  EXPECT_EQ(*find_dsh_entry_by_id(entries, "credentials"), &entries[1]);
  EXPECT_EQ(*find_dsh_entry_by_id(entries, "logger"), nullptr);
}

// Only a boolean true disables, not the string 'true'. The credentials entry is judged first: when
// it is disabled, the duplicate plugin entries are not reported, and when it is not, they are an
// error.
TEST(DshPatchDocument, AProfileIsDisabledByItsCredentialsOrItsPluginEntry) {
  const std::pair<std::string, std::string> cases[] = {
      {"- id: credentials\n  disabled: true\n", "disabled"},
      {"- id: llm-pi-ai\n  disabled: true\n", "disabled"},
      {"- id: llm-pi-ai\n  disabled: 'true'\n- id: credentials\n  disabled: false\n", "enabled"},
      {"- id: logger\n  disabled: true\n", "enabled"},
      {"- id: credentials\n  disabled: true\n- id: llm-pi-ai\n- id: llm-pi-ai\n", "disabled"},
      {"- id: credentials\n- id: llm-pi-ai\n- id: llm-pi-ai\n", "dsh_config_conflict: Duplicate llm-pi-ai patch"},
  };
  for (const auto& [text, expected] : cases) {
    auto disabled = dsh_profile_disabled(*yaml_of(text).as_sequence());
    EXPECT_EQ(disabled ? (*disabled ? "disabled" : "enabled") : disabled.error(), expected) << text;
  }
}

// A line is kept if it is blank or its first character after spaces or a byte order mark is a
// hash. A comment behind a value goes with its line, and a last line without a line feed gets none
// here.
TEST(DshPatchLines, CommentAndBlankLinesAreKeptWhole) {
  EXPECT_EQ(keep_comment_lines("# a\n- id: x\n  # b\n   \n\xEF\xBB\xBF# c\nkey: v # d\n\n#e"),
            "# a\n  # b\n   \n\xEF\xBB\xBF# c\n\n#e");
}

// A mark counts at the start of a line or after a space or colon, so a&b inside a URL passes. A
// double exclamation mark counts even inside a word, << needs a colon after it, and lines that are
// comments are skipped.
TEST(DshPatchLines, TagsAnchorsAliasesAndMergeKeysAreFoundInTheText) {
  const std::pair<std::string, bool> cases[] = {
      {"a: !tag x", true},      {"a: &anchor x", true},   {"a: *alias", true},
      {"<<: *base", true},      {"  <<: {a: 1}", true},   {"a: !!str x", true},
      {"a: x!!y", true},        {"a:&x", true},           {"a:*x", true},
      {"- !x", true},           {"d: \"a *b\"", true},    {"x\r\n!y\r\n", true},
      {"a: b!c", false},        {"a: x*y", false},        {"url: http://h/a&b", false},
      {"name: 'R&D'", false},   {"# a: *x !y &z", false}, {"   # <<: *x", false},
      {"a: \"C\\x23\"", false}, {"a: x\r\n", false},      {"a: <<", false},
  };
  for (const auto& [text, refused] : cases) EXPECT_EQ(reject_yaml_tags(text), refused) << text;
  // This looks for the raw character, quoted or not; the escaped form does not count.
  EXPECT_TRUE(contains_hash_mark("a: \"#\""));
  EXPECT_FALSE(contains_hash_mark("a: \"\\x23\""));
}

TEST(DshPatchLines, ItemStartsAndTheDocumentEnd) {
  const std::string text = "---\n- a\n-\n  - b\n-\tc\n\xEF\xBB\xBF- d\n...\n... # x\n";
  const PatchLineScan scan = scan_patch_lines(text);
  // The offsets are those of "- a", the bare dash and the line with the byte order mark. The
  // indented dash belongs to a nested sequence, and the dash followed by a tab at offset 16 is not
  // taken as an item line.
  EXPECT_EQ(scan.item_starts, (std::vector<std::size_t>{4, 8, 20}));
  // Of two document end lines the last one counts. Without such a line the end is the text size,
  // and four dots do not form one.
  EXPECT_EQ(scan.document_end, text.find("... #"));
  EXPECT_EQ(scan_patch_lines("- a\n").document_end, 4u);
  EXPECT_EQ(scan_patch_lines("- a\n....\n").document_end, 9u);
}

}  // namespace
}  // namespace tavro::agents::dsh
