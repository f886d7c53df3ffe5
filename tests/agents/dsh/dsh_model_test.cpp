/*
 * Checks how a provider entry and its model list are built from a payload, how an entry is
 * recognised as managed, and how the patch files are read. Most tests parse a small YAML text,
 * pass it with a JSON payload to one function, and compare the written text or the keys, since the
 * order of keys is part of the result. An existing entry goes in by pointer, and null stands for
 * none. The last two tests use real files in a temporary home.
 */
#include "agents/dsh/dsh_model.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "agents/dsh/dsh_files.h"
#include "formats/yaml/yaml_reader.h"
#include "formats/yaml/yaml_writer.h"
#include "support/temp_dir.h"
#include "support/yaml_print.h"

namespace tavro::agents::dsh {
namespace {

using testing::TempDir;
using testing::write_file;

constexpr std::string_view kGateway = "https://gateway.example";

// A text that does not parse is reported with its message and becomes a default value, so the test
// goes on and does not stop at the first bad row.
yaml::Value yaml_of(std::string_view text) {
  auto value = yaml::read(text);
  EXPECT_TRUE(value) << text << ": " << (value ? "" : value.error().message());
  return value ? std::move(value).value() : yaml::Value();
}

// Comparing written text also catches a wrong order of keys or wrong quoting.
std::string yaml_text(const yaml::Value& value) {
  auto text = yaml::write(value);
  EXPECT_TRUE(text);
  return text ? std::move(text).value() : std::string("<failed>");
}

// Works only for a mapping whose keys are all strings; neither is checked before the pointers are
// followed.
std::vector<std::string> keys_of(const yaml::Value& value) {
  std::vector<std::string> keys;
  for (const auto& entry : *value.as_mapping()) keys.push_back(*entry.key.as_string());
  return keys;
}

// Puts success and failure into one string; "ok" cannot be mistaken for an error here, as the
// expected ones start with a code and a colon.
std::string error_of(const Result<yaml::Value>& result) { return result ? "ok" : result.error(); }

TEST(DshProtocols, PayloadProtocolChoosesApiAndBaseUrl) {
  // Without a protocol the first of the three applies. The two OpenAI ones get `/v1` after the
  // gateway origin, the Anthropic one gets the bare origin.
  const struct {
    Json payload;
    std::string api;
    std::string base_url;
  } rows[] = {
      {Json{{"model", "m"}}, "openai-completions", "https://gateway.example/v1"},
      {Json{{"model", "m"}, {"protocol", "openai-completions"}}, "openai-completions", "https://gateway.example/v1"},
      {Json{{"model", "m"}, {"protocol", "openai-responses"}}, "openai-responses", "https://gateway.example/v1"},
      {Json{{"model", "m"}, {"protocol", "anthropic-messages"}}, "anthropic-messages", "https://gateway.example"},
  };
  for (const auto& row : rows) {
    auto entry = build_dsh_provider_entry(nullptr, row.payload, kGateway);
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(*entry->get("api")->as_string(), row.api) << row.payload.dump();
    EXPECT_EQ(*entry->get("baseURL")->as_string(), row.base_url) << row.payload.dump();
    // What the builder writes, the recogniser must accept. If the two drift apart, an entry of the
    // program's own would no longer be found as managed.
    EXPECT_TRUE(is_managed_dsh_provider(*entry, kGateway)) << row.payload.dump();
  }
}

// A value of the wrong type and an unknown name get different messages.
TEST(DshProtocols, ProtocolsThatAreNotExactlyANameAreRefused) {
  const std::string expected = "invalid_protocol: Expected a DeepSeek Harness protocol name";
  const std::string unsupported = "invalid_protocol: Unsupported DeepSeek Harness protocol";
  // A null protocol is refused, although a missing one means the default. Names are neither
  // trimmed nor folded to lower case, so a leading space or a capital letter is enough to fail.
  const std::pair<Json, std::string> cases[] = {
      {nullptr, expected},
      {7, expected},
      {Json::array({"openai-completions"}), expected},
      {"OpenAI-Completions", unsupported},
      {" openai-responses", unsupported},
      {"", unsupported},
  };
  for (const auto& [protocol, error] : cases) {
    const Json payload{{"model", "m"}, {"protocol", protocol}};
    EXPECT_EQ(error_of(build_dsh_provider_entry(nullptr, payload, kGateway)), error) << protocol.dump();
  }
}

TEST(DshProviderEntry, ANewEntryHasTheFiveKeysInOrderAndTheSelectionInOrder) {
  // The default model moves to the front and the repeated one is dropped: r2, v4, r2 with default
  // v4 gives v4, r2. Only v4 has a label, so only it gets a `name`.
  const Json payload{{"model", "deepseek-v4"},
                     {"models", {"deepseek-r2", "deepseek-v4", "deepseek-r2"}},
                     {"modelLabels", {{"deepseek-v4", "DeepSeek V4"}}}};
  auto entry = build_dsh_provider_entry(nullptr, payload, kGateway);
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(yaml_text(*entry),
            "displayName: Tavro\n"
            "apiKeyEnv: TAVRO_DSH_API_KEY\n"
            "api: openai-completions\n"
            "baseURL: https://gateway.example/v1\n"
            "models:\n"
            "  - id: deepseek-v4\n"
            "    name: DeepSeek V4\n"
            "  - id: deepseek-r2\n");
}

TEST(DshProviderEntry, TheModelAndTheSelectionAreChecked) {
  EXPECT_EQ(error_of(build_dsh_provider_entry(nullptr, Json::object(), kGateway)), "invalid_input: model is required");
  // Blanks and tabs alone count as no model, and so does a number in the next case.
  EXPECT_EQ(error_of(build_dsh_provider_entry(nullptr, Json{{"model", " \t"}}, kGateway)),
            "invalid_input: model is required");
  EXPECT_EQ(error_of(build_dsh_provider_entry(nullptr, Json{{"model", 3}}, kGateway)),
            "invalid_input: model is required");
  // A default outside the selection is an error; it is not quietly added to the list.
  EXPECT_EQ(error_of(build_dsh_provider_entry(nullptr, Json{{"model", "a"}, {"models", {"b"}}}, kGateway)),
            "invalid_model: The default model must be included in models");
  // The protocol is read first.
  EXPECT_EQ(error_of(build_dsh_provider_entry(nullptr, Json{{"protocol", "x"}}, kGateway)),
            "invalid_protocol: Unsupported DeepSeek Harness protocol");
}

// The file may hold the user's own settings within the entry, so rebuilding it must neither drop
// nor reorder them.
TEST(DshProviderEntry, AnExistingEntryKeepsItsOtherKeysAndTheirPlaces) {
  const yaml::Value existing = yaml_of(
      "timeout: 30\n"
      "api: openai-completions\n"
      "compat:\n"
      "  supportsStore: false\n"
      "baseURL: https://gateway.example/v1\n"
      "apiKeyEnv: TAVRO_DSH_API_KEY\n"
      "displayName: Old name\n"
      "models:\n"
      "  - id: deepseek-v4\n");
  // The payload names no protocol, and the default equals the `api` already there, so this counts
  // as no change of protocol.
  auto same_protocol = build_dsh_provider_entry(&existing, Json{{"model", "deepseek-v4"}}, kGateway);
  ASSERT_TRUE(same_protocol) << same_protocol.error();
  // Same order as the text above: the managed keys are set where they stand and not appended
  // again.
  EXPECT_EQ(keys_of(*same_protocol),
            (std::vector<std::string>{"timeout", "api", "compat", "baseURL", "apiKeyEnv", "displayName", "models"}));
  // The managed keys take the program's values even where the user had changed them, while the
  // foreign `compat` comes through whole.
  EXPECT_EQ(*same_protocol->get("displayName"), yaml::Value("Tavro"));
  EXPECT_EQ(*same_protocol->get("compat"), yaml_of("supportsStore: false"));
}

// Options of one protocol are dropped when the protocol changes; removing a key
// moves the mapping's last key into its place.
TEST(DshProviderEntry, SwitchingTheProtocolRemovesCompatByMovingTheLastKeyIntoItsPlace) {
  const yaml::Value existing = yaml_of(
      "displayName: Tavro\n"
      "apiKeyEnv: TAVRO_DSH_API_KEY\n"
      "api: openai-completions\n"
      "compat:\n"
      "  supportsStore: false\n"
      "baseURL: https://gateway.example/v1\n"
      "models: []\n"
      "contextWindow: 65536\n");
  const Json payload{{"model", "m"}, {"protocol", "anthropic-messages"}};
  auto switched = build_dsh_provider_entry(&existing, payload, kGateway);
  ASSERT_TRUE(switched) << switched.error();
  // `compat` stood fourth of seven keys. Removing it puts the last key, `contextWindow`, into that
  // fourth place, and `baseURL` and `models` stay behind it. The empty model list is filled with
  // the chosen model.
  EXPECT_EQ(yaml_text(*switched),
            "displayName: Tavro\n"
            "apiKeyEnv: TAVRO_DSH_API_KEY\n"
            "api: anthropic-messages\n"
            "contextWindow: 65536\n"
            "baseURL: https://gateway.example\n"
            "models:\n"
            "  - id: m\n");

  // An api that is not a string says nothing about compat.
  yaml::Value odd = existing;
  // `odd` is a copy, so `existing` keeps its `api`. With the number 5 there is no old protocol to
  // compare with, and the options are kept rather than dropped on a guess.
  odd.as_mapping()->set("api", 5);
  auto kept = build_dsh_provider_entry(&odd, payload, kGateway);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_NE(kept->get("compat"), nullptr);
}

// The selection decides which entries remain and in what order; the existing list only supplies
// the other keys of those that match.
TEST(DshModelEntries, KnownEntriesKeepTheirKeysAndUnselectedOnesDisappear) {
  const yaml::Value existing = yaml_of(
      "- id: old-model\n"
      "  name: Old\n"
      "- id: deepseek-v4\n"
      "  contextWindow: 131072\n"
      "  name: Kept label\n"
      "- id: 12\n");
  const Json payload{{"modelLabels", {{"deepseek-r2", "R2"}}}};
  // The existing id 12 is a number and the selected "12" a string, so they do not match. A fresh
  // entry is written, in quotes so that it reads back as a string.
  const yaml::Sequence entries =
      dsh_model_entries({"deepseek-v4", "deepseek-r2", "12"}, existing.as_sequence(), payload);
  // The label kept for v4 comes from the old entry, since the payload labels only r2. `old-model`
  // was not selected and is gone.
  EXPECT_EQ(yaml_text(yaml::Value(entries)),
            "- id: deepseek-v4\n"
            "  contextWindow: 131072\n"
            "  name: Kept label\n"
            "- id: deepseek-r2\n"
            "  name: R2\n"
            "- id: \"12\"\n");
}

TEST(DshModelEntries, OnlyQualifyingLabelsBecomeNames) {
  // 200 characters are the longest label accepted; the row with 201 yields no name.
  const std::string at_limit(200, 'x');
  // Each label is paired with the name it should give. Accepted labels are taken as they are,
  // outer spaces included. Too long, with a control character, blank or not a string means no
  // name.
  const std::pair<Json, std::optional<std::string>> labels[] = {
      {"  Spaced label  ", "  Spaced label  "},
      {at_limit, at_limit},
      {"C# coder *fast* !new", "C# coder *fast* !new"},
      {std::string(201, 'x'), std::nullopt},
      {"tab\there", std::nullopt},
      {"next\xC2\x85line", std::nullopt},  // U+0085, a C1 control
      {"   ", std::nullopt},
      {"", std::nullopt},
      {42, std::nullopt},
      {nullptr, std::nullopt},
  };
  const yaml::Value existing = yaml_of("- id: m\n  name: Before\n");
  for (const auto& [label, name] : labels) {
    const Json payload{{"modelLabels", {{"m", label}}}};
    const yaml::Sequence fresh = dsh_model_entries({"m"}, nullptr, payload);
    // The lookup gives null when the key is absent, which tells a missing name from an empty one.
    const yaml::Value* written = fresh.at(0).get("name");
    EXPECT_EQ(written ? std::optional<std::string>(*written->as_string()) : std::nullopt, name) << label.dump();

    // A label that does not qualify leaves the old name alone: with 42 the entry keeps "Before",
    // and it is not cleared.
    const yaml::Sequence copied = dsh_model_entries({"m"}, existing.as_sequence(), payload);
    EXPECT_EQ(*copied.at(0).get("name")->as_string(), name.value_or("Before")) << label.dump();
  }
  // Labels that are not an object are no labels.
  EXPECT_EQ(dsh_model_entries({"m"}, nullptr, Json{{"modelLabels", {"m"}}}).at(0), yaml_of("id: m"));
}

// All three values have to fit together; the display name does not count, since a user may change
// it or use the same one.
TEST(DshManagedProvider, RecognisedOnlyByApiBaseUrlAndKeyReference) {
  // The base address must be the exact one for its protocol. A trailing slash, a `/v1` on the
  // Anthropic entry or a missing one on the OpenAI entry each make the entry foreign. An `api`
  // inside a list and an entry that is itself a list are foreign as well, not errors.
  const std::pair<std::string, bool> cases[] = {
      {"api: openai-completions\nbaseURL: https://gateway.example/v1\napiKeyEnv: TAVRO_DSH_API_KEY\n", true},
      {"api: openai-responses\nbaseURL: https://gateway.example/v1\napiKeyEnv: TAVRO_DSH_API_KEY\n", true},
      {"api: anthropic-messages\nbaseURL: https://gateway.example\napiKeyEnv: TAVRO_DSH_API_KEY\n", true},
      // other keys play no part, and tags are looked through
      {"api: !proto openai-completions\nbaseURL: https://gateway.example/v1\napiKeyEnv: TAVRO_DSH_API_KEY\n"
       "displayName: Mine\nmodels: 3\n",
       true},
      {"api: openai-completions\nbaseURL: https://gateway.example/v1/\napiKeyEnv: TAVRO_DSH_API_KEY\n", false},
      {"api: anthropic-messages\nbaseURL: https://gateway.example/v1\napiKeyEnv: TAVRO_DSH_API_KEY\n", false},
      {"api: openai-completions\nbaseURL: https://gateway.example\napiKeyEnv: TAVRO_DSH_API_KEY\n", false},
      {"api: openai-completions\nbaseURL: https://other.example/v1\napiKeyEnv: TAVRO_DSH_API_KEY\n", false},
      {"api: openai-completions\nbaseURL: https://gateway.example/v1\napiKeyEnv: OTHER_KEY\n", false},
      {"api: openai-completions\nbaseURL: https://gateway.example/v1\n", false},
      {"api: [openai-completions]\nbaseURL: https://gateway.example/v1\napiKeyEnv: TAVRO_DSH_API_KEY\n", false},
      {"- api: openai-completions\n", false},
  };
  for (const auto& [text, managed] : cases)
    EXPECT_EQ(is_managed_dsh_provider(yaml_of(text), kGateway), managed) << text;
}

TEST(DshEntries, DisabledFlagAndProvidersMapping) {
  // Only the YAML boolean true disables, with or without a tag. The string "true", the number 1, a
  // missing key and a value that is no mapping all leave the entry enabled.
  EXPECT_TRUE(yaml_disabled_flag(yaml_of("id: x\ndisabled: true")));
  EXPECT_TRUE(yaml_disabled_flag(yaml_of("disabled: !flag true")));
  EXPECT_FALSE(yaml_disabled_flag(yaml_of("disabled: \"true\"")));
  EXPECT_FALSE(yaml_disabled_flag(yaml_of("disabled: 1")));
  EXPECT_FALSE(yaml_disabled_flag(yaml_of("id: x")));
  EXPECT_FALSE(yaml_disabled_flag(yaml_of("[disabled]")));

  const auto providers = [](std::string_view text) -> std::string {
    auto mapping = dsh_providers_mapping(yaml_of(text));
    if (!mapping) return mapping.error();
    return *mapping == nullptr ? "none" : std::to_string((*mapping)->size());
  };
  EXPECT_EQ(providers("id: llm-pi-ai"), "none");
  // Null counts as absent on both levels, `config` and `providers`, so such a file can be
  // connected like one without the key.
  EXPECT_EQ(providers("config: null"), "none");
  EXPECT_EQ(providers("config: {other: 1}"), "none");
  EXPECT_EQ(providers("config: {providers: ~}"), "none");
  EXPECT_EQ(providers("config: {providers: {a: 1, b: 2}}"), "2");
  // A value of another type is an error and not "none"; treating it as absent would let a later
  // write replace what the user has there.
  EXPECT_EQ(providers("config: [providers]"), "invalid_config: DeepSeek Harness llm-pi-ai config must be a mapping");
  EXPECT_EQ(providers("config: {providers: [tavro]}"), "invalid_config: DeepSeek Harness providers must be a mapping");
}

TEST(DshEntries, TheCredentialsPatchTurnsTheNativeStoreOn) {
  // The flag is written out as false and not left away, so the patch states that the store is on.
  // The text also fixes the order, with the flag before the id.
  EXPECT_EQ(yaml_text(build_dsh_credentials_patch()), "disabled: false\nid: credentials\n");
}

TEST(DshFiles, ProfilePatchesAreReadInOrderLeavingOutMissingHeadlessAndAcp) {
  TempDir home;
  // Only two of the patch files exist: desktop with content, and acp as an empty file.
  write_file(profile_patch_path(home.path(), "desktop"), "- id: a\n");
  write_file(profile_patch_path(home.path(), "acp"), "");
  auto patches = read_dsh_profile_patches(home.path());
  ASSERT_TRUE(patches) << patches.error();
  // Web is listed although it is missing, headless is left out because it is missing, and acp is
  // listed because its file exists, even if empty.
  ASSERT_EQ(patches->size(), 3u);
  EXPECT_EQ((*patches)[0].profile, "web");
  EXPECT_EQ((*patches)[0].path, home.path() / "profiles/web/cordis.patch.yml");
  // A missing file has no content at all, while the empty acp file below has the empty string.
  // Callers can tell the two apart.
  EXPECT_EQ((*patches)[0].content, std::nullopt);
  EXPECT_EQ((*patches)[1].profile, "desktop");
  EXPECT_EQ((*patches)[1].content, "- id: a\n");
  EXPECT_EQ((*patches)[2].profile, "acp");
  EXPECT_EQ((*patches)[2].content, "");
}

TEST(DshFiles, LinksAreRefusedAndContentMustBeUtf8) {
  TempDir home;
  write_file(home / "elsewhere.yml", "- id: a\n");
  std::filesystem::create_directories(home / "profiles/web");
  // The link leads to a readable file with valid content, so the refusal can come only from the
  // link itself.
  std::filesystem::create_symlink(home / "elsewhere.yml", profile_patch_path(home.path(), "web"));
  auto patches = read_dsh_profile_patches(home.path());
  // One linked patch fails the whole reading; the other profiles are not returned without it.
  ASSERT_FALSE(patches);
  EXPECT_TRUE(patches.error().starts_with("unsafe_path:")) << patches.error();

  // A missing file reads as empty text, so callers need no separate case for it.
  EXPECT_EQ(*dsh_text_utf8(std::nullopt), "");
  EXPECT_EQ(*dsh_text_utf8(std::string("- id: \xC3\xA9\n")), "- id: \xC3\xA9\n");
  // The byte C3 opens a two-byte sequence. With A9 after it, as in the line before, it is a valid
  // letter; here a newline follows, so the sequence is broken and the text is refused, not
  // repaired.
  auto invalid = dsh_text_utf8(std::string("- id: \xC3\n"));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "invalid_config: DeepSeek Harness configuration must be UTF-8");
}

}  // namespace
}  // namespace tavro::agents::dsh
