// Connecting DeepSeek Harness through the program's local operations: the
// preview reads every profile patch and the credential file of a real home,
// registers the bytes that the apply then writes, and the written files read
// back as the agent's own configuration routed to the gateway.
#include <gtest/gtest.h>

#include "agents/dsh/dsh_credentials.h"
#include "agents/dsh/dsh_model.h"
#include "agents/dsh/dsh_patch_document.h"
#include "agents/dsh/dsh_preview.h"
#include "agents/dsh/dsh_values.h"
#include "core/ids.h"
#include "dsh_fixture.h"

namespace tavro::agents::dsh {
namespace {

using testing::DshHome;
using testing::read_file;
using testing::write_file;

// Stands in for file contents on both sides of a change, so a preview can be shown without
// revealing configuration or keys.
const std::string kHidden = "(configuration contents hidden)";

// The complete content of a profile that did not exist before. The tests also append it to
// existing text, which works because it is a first-column sequence item.
const std::string kNewProfile = testing::kDshConnectedProfile;

// The name under refs is the one the provider gives as apiKeyEnv; this shared name is what links a
// profile to its stored key.
const std::string kNewCredentials =
    "version: 1\n"
    "refs:\n"
    "  TAVRO_DSH_API_KEY: sk-dsh-live\n"
    "records: {}\n";

// Builds the change expected in the preview's JSON. A new file differs from an update in its kind
// and in the before text, while the after text is hidden in both cases.
Json change(const std::filesystem::path& path, bool created) {
  return Json{{"after", kHidden},
              {"before", created ? "(new file)" : kHidden},
              {"kind", created ? "create" : "update"},
              {"path", path.string()}};
}

// Reduces the files that guard a plan to path and hash, in plan order. An empty hash stands for a
// file that did not exist when the preview looked for it.
std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> related(const engine::ConnectionPlan& plan) {
  std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> files;
  for (const auto& file : plan.related_files) files.emplace_back(file.path, file.hash);
  return files;
}

// The file as DeepSeek Harness reads it: the managed provider of its
// `llm-pi-ai` entry.
yaml::Value provider_in(const std::filesystem::path& patch) {
  const std::string text = read_file(patch);
  auto document = dsh_profile_sequence(text);
  EXPECT_TRUE(document) << document.error();
  if (!document) return {};
  auto provider = find_dsh_tavro_provider(document->items);
  // The expectation records a failure but does not stop, so the check below it is still needed
  // before the pointer is dereferenced.
  EXPECT_TRUE(provider && *provider != nullptr) << patch;
  if (!provider || *provider == nullptr) return {};
  // Ownership depends on the gateway origin too, so a provider named tavro that points elsewhere
  // would fail here.
  EXPECT_TRUE(is_managed_dsh_provider(**provider, testing::kTestGatewayOrigin));
  // Returns the value by copy, because the document it was found in ends with this function.
  return **provider;
}

// Follows one connection through all its stages: the preview's JSON, the registered plan, the
// files after the apply, and a second preview that finds nothing left to do.
TEST(DshPreview, AnEmptyHomeGetsBothDesktopProfilesAndTheCredentialFileAsNewFiles) {
  DshHome dsh;
  const Json preview = dsh.preview();
  EXPECT_EQ(preview.at("agentId"), "deepseek-harness");
  EXPECT_EQ(preview.at("kind"), "connection");
  EXPECT_EQ(preview.at("home"), dsh.home().string());
  EXPECT_EQ(preview.at("warnings"), Json::array());
  // Three files change, the web profile, the desktop profile and the credential file, while
  // nothing was there to scan.
  EXPECT_EQ(
      preview.at("stats"),
      (Json{
          {"candidateSessions", 0}, {"changedFiles", 3}, {"scannedFiles", 0}, {"skippedFiles", 0}, {"sqliteRows", 0}}));
  EXPECT_EQ(preview.at("changes"), (Json::array({change(dsh.profile("web"), true), change(dsh.profile("desktop"), true),
                                                 change(dsh.credentials(), true)})));
  // Searches the whole serialized preview, so the key may not appear in any field, including ones
  // added later.
  EXPECT_EQ(preview.dump().find(testing::kDshKey), std::string::npos);

  const engine::ConnectionPlan plan = dsh.plan(preview);
  // Unlike the preview, the plan holds the real bytes, in the same order as the changes.
  EXPECT_EQ(testing::planned_files(plan),
            (std::vector<std::pair<std::filesystem::path, std::string>>{{dsh.profile("web"), kNewProfile},
                                                                        {dsh.profile("desktop"), kNewProfile},
                                                                        {dsh.credentials(), kNewCredentials}}));
  for (const auto& file : plan.files) {
    // A new file has no earlier hash, and the later hash covers exactly the bytes that will be
    // written.
    EXPECT_EQ(file.before_hash, std::nullopt);
    EXPECT_EQ(file.after_hash, sha256_hex(std::get<engine::WholeContent>(file.content).bytes));
  }
  // The home-level patch is recorded although it is absent, because its content could override the
  // plugin entry and so its absence is part of what the plan relies on.
  EXPECT_EQ(related(plan), (decltype(related(plan)){{dsh.home_patch(), std::nullopt}}));
  // The preview has registered a plan but must not have written anything yet.
  EXPECT_FALSE(std::filesystem::exists(dsh.profile("web")));

  dsh.apply(preview);
  EXPECT_EQ(read_file(dsh.profile("web")), kNewProfile);
  EXPECT_EQ(read_file(dsh.profile("desktop")), kNewProfile);
  EXPECT_EQ(read_file(dsh.credentials()), kNewCredentials);
  // Web and desktop are created when missing; a headless profile is edited only if the user
  // already has one.
  EXPECT_FALSE(std::filesystem::exists(dsh.profile("headless")));
  const yaml::Value provider = provider_in(dsh.profile("web"));
  EXPECT_EQ(*value_at(provider, "apiKeyEnv")->as_string(), "TAVRO_DSH_API_KEY");
  auto credentials = parse_dsh_credentials(read_file(dsh.credentials()));
  ASSERT_TRUE(credentials) << credentials.error();
  EXPECT_EQ(*dsh_stored_api_key(*credentials), testing::kDshKey);

  // Once connected, the same connection changes nothing, and every file it read
  // guards the plan.
  const Json again = dsh.preview();
  // The files that were changes in the first round now equal their expected content, so they move
  // to the guarding files with the hash of that content.
  EXPECT_EQ(again.at("changes"), Json::array());
  EXPECT_EQ(again.at("stats").at("changedFiles"), 0);
  EXPECT_EQ(related(dsh.plan(again)), (decltype(related(plan)){{dsh.home_patch(), std::nullopt},
                                                               {dsh.profile("web"), sha256_hex(kNewProfile)},
                                                               {dsh.profile("desktop"), sha256_hex(kNewProfile)},
                                                               {dsh.credentials(), sha256_hex(kNewCredentials)}}));
}

// Covers all profiles in one home: web has an outdated managed provider, desktop is missing,
// headless lacks both entries, and acp is disabled.
TEST(DshPreview, HandEditedProfilesKeepEverythingButTheManagedEntriesAndADisabledProfileIsSkipped) {
  DshHome dsh;
  // A home-level llm-pi-ai entry is accepted here because it has no config key; the refusal cases
  // below include one that has.
  const std::string home_patch = "# shared settings\n- id: llm-pi-ai\n  order: 3\n";
  write_file(dsh.home_patch(), home_patch);
  // The tavro provider already uses the test gateway, so it is updated in place rather than
  // replaced. Its compat settings and the contextWindow of deepseek-r2 must survive, while the old
  // display name and retired-model must not.
  write_file(dsh.profile("web"),
             "# my web profile\n"
             "- id: theme\n"
             "  config:\n"
             "    mode: dark\n"
             "\n"
             "- id: llm-pi-ai\n"
             "  config:\n"
             "    providers:\n"
             "      local:\n"
             "        baseURL: http://localhost:11434/v1\n"
             "      tavro:\n"
             "        displayName: Old name\n"
             "        apiKeyEnv: TAVRO_DSH_API_KEY\n"
             "        api: openai-completions\n"
             "        baseURL: https://gateway.test/v1\n"
             "        compat:\n"
             "          maxTokensField: max_tokens\n"
             "        models:\n"
             "          - id: deepseek-r2\n"
             "            contextWindow: 128000\n"
             "          - id: retired-model\n"
             "# trailing note\n");
  write_file(dsh.profile("headless"), "- id: shell\n  config:\n    timeout: 30\n");
  // A disabled acp profile leads to a warning and is left alone, whereas a disabled web or desktop
  // profile refuses the whole connection.
  const std::string acp = "- id: llm-pi-ai\n  disabled: true\n";
  write_file(dsh.profile("acp"), acp);
  // The comment at the top does not survive because this file is written anew from its values,
  // unlike the profiles. The other key and the record must be kept.
  write_file(dsh.credentials(), "# keys\nversion: 1\nrefs:\n  OTHER_KEY: sk-other\nrecords:\n  r1:\n    kind: note\n");

  const Json preview = dsh.preview();
  EXPECT_EQ(preview.at("warnings"),
            Json::array({"Skipped the acp profile because it disables llm-pi-ai or the native credential store"}));
  EXPECT_EQ(preview.at("changes"),
            (Json::array({change(dsh.profile("web"), false), change(dsh.profile("desktop"), true),
                          change(dsh.profile("headless"), false), change(dsh.credentials(), false)})));
  // Web, desktop, headless and the credential file; the skipped acp profile is not counted.
  EXPECT_EQ(preview.at("stats").at("changedFiles"), 4);

  const std::string provider =
      "      tavro:\n"
      "        displayName: Tavro\n"
      "        apiKeyEnv: TAVRO_DSH_API_KEY\n"
      "        api: openai-completions\n"
      "        baseURL: https://gateway.test/v1\n";
  // The text outside the llm-pi-ai entry is unchanged. Within the provider the selected model now
  // comes first with its label, and deepseek-r2 follows with the setting it had.
  const std::string web =
      "# my web profile\n"
      "- id: theme\n"
      "  config:\n"
      "    mode: dark\n"
      "\n"
      "- id: llm-pi-ai\n"
      "  config:\n"
      "    providers:\n"
      "      local:\n"
      "        baseURL: http://localhost:11434/v1\n" +
      provider +
      "        compat:\n"
      "          maxTokensField: max_tokens\n"
      "        models:\n"
      "          - id: deepseek-v4\n"
      "            name: DeepSeek V4\n"
      "          - id: deepseek-r2\n"
      "            contextWindow: 128000\n"
      "# trailing note\n";
  // Two entries are appended after the user's own: first the provider entry, then one that turns
  // the credential store on explicitly, which web and desktop do not get.
  const std::string headless =
      "- id: shell\n"
      "  config:\n"
      "    timeout: 30\n" +
      kNewProfile +
      "- disabled: false\n"
      "  id: credentials\n";
  const std::string credentials =
      "version: 1\n"
      "refs:\n"
      "  OTHER_KEY: sk-other\n"
      "  TAVRO_DSH_API_KEY: sk-dsh-live\n"
      "records:\n"
      "  r1:\n"
      "    kind: note\n";
  const engine::ConnectionPlan plan = dsh.plan(preview);
  EXPECT_EQ(testing::planned_files(plan),
            (std::vector<std::pair<std::filesystem::path, std::string>>{{dsh.profile("web"), web},
                                                                        {dsh.profile("desktop"), kNewProfile},
                                                                        {dsh.profile("headless"), headless},
                                                                        {dsh.credentials(), credentials}}));
  // Files that were read but not changed guard the plan. The acp profile is among them because the
  // decision to skip it rests on its content.
  EXPECT_EQ(related(plan), (decltype(related(plan)){{dsh.home_patch(), sha256_hex(home_patch)},
                                                    {dsh.profile("acp"), sha256_hex(acp)}}));

  dsh.apply(preview);
  // The bytes on disk after the apply must be exactly the planned ones, for updated and new files
  // alike.
  for (const auto& [path, bytes] : testing::planned_files(plan)) EXPECT_EQ(read_file(path), bytes) << path;
  EXPECT_EQ(read_file(dsh.profile("acp")), acp);
  // Called for the expectations inside it; the returned value is not needed.
  for (const char* profile : {"web", "desktop", "headless"}) provider_in(dsh.profile(profile));
  const std::string written = read_file(dsh.profile("headless"));
  auto document = dsh_profile_sequence(written);
  ASSERT_TRUE(document) << document.error();
  auto disabled = dsh_profile_disabled(document->items);
  // Rereading the written headless file shows that the appended credentials entry is understood as
  // enabled.
  EXPECT_TRUE(disabled && !*disabled);
}

// The headless profile already has a credentials entry that is not disabled, so a second one must
// not be appended, as it would duplicate the id.
TEST(DshPreview, AHeadlessProfileWithItsCredentialStoreKeepsItAndADisabledOneIsSkipped) {
  DshHome dsh;
  write_file(dsh.profile("web"), kNewProfile);
  write_file(dsh.profile("desktop"), kNewProfile);
  write_file(dsh.profile("headless"), "- id: credentials\n");
  // The plugin entry is enabled here, but the disabled credential store alone is enough to skip
  // the profile.
  const std::string acp = "- id: credentials\n  disabled: true\n- id: llm-pi-ai\n  order: 1\n";
  write_file(dsh.profile("acp"), acp);

  const Json preview = dsh.preview();
  // Web and desktop already have the expected content, so the changes begin with headless, and the
  // plan's first file below is that profile.
  EXPECT_EQ(preview.at("changes"),
            (Json::array({change(dsh.profile("headless"), false), change(dsh.credentials(), true)})));
  EXPECT_EQ(preview.at("warnings"),
            Json::array({"Skipped the acp profile because it disables llm-pi-ai or the native credential store"}));
  const engine::ConnectionPlan plan = dsh.plan(preview);
  // Only the provider entry is added; the user's bare credentials entry stays as it was, without
  // an explicit disabled key.
  EXPECT_EQ(testing::planned_files(plan).front().second, "- id: credentials\n" + kNewProfile);
  EXPECT_EQ(related(plan), (decltype(related(plan)){{dsh.home_patch(), std::nullopt},
                                                    {dsh.profile("web"), sha256_hex(kNewProfile)},
                                                    {dsh.profile("desktop"), sha256_hex(kNewProfile)},
                                                    {dsh.profile("acp"), sha256_hex(acp)}}));
}

// Each refusal must leave the engine without a plan, so that nothing could be applied after a
// failed preview.
TEST(DshPreview, RefusalsRegisterNoPlan) {
  const std::string disabled_plugin = "- id: llm-pi-ai\n  disabled: true\n";
  const std::string disabled_store = "- id: credentials\n  disabled: true\n";
  // One refusal: the files to put into a fresh home, the payload fields to override, and the exact
  // error expected.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, content
    Json payload_changes;
    std::string error;
  };
  // The file cases come first, then the payload cases. A disabled headless profile is refused here
  // because it already holds the tavro provider; skipping it would leave a route in place that
  // cannot reach its key. Spaces alone count as no key, a key of 4097 characters is too long, and
  // the protocol name must match in case.
  const std::vector<Case> cases = {
      {"a disabled web profile",
       {{"profiles/web/cordis.patch.yml", disabled_store}},
       Json::object(),
       "dsh_config_conflict: The web profile disables llm-pi-ai or the native credential store"},
      {"a disabled desktop profile beside a fine web one",
       {{"profiles/web/cordis.patch.yml", kNewProfile}, {"profiles/desktop/cordis.patch.yml", disabled_plugin}},
       Json::object(),
       "dsh_config_conflict: The desktop profile disables llm-pi-ai or the native credential store"},
      {"a disabled headless profile that still routes to tavro",
       {{"profiles/headless/cordis.patch.yml", kNewProfile + disabled_store}},
       Json::object(),
       "dsh_config_conflict: The headless profile disables llm-pi-ai or the native credential store"},
      {"a home-level patch that configures llm-pi-ai",
       {{"cordis.patch.yml", "- id: llm-pi-ai\n  config: {}\n"}},
       Json::object(),
       "dsh_config_conflict: The home-level cordis.patch.yml overrides llm-pi-ai"},
      {"a credential file of another version",
       {{".credentials.yaml", "version: 2\n"}},
       Json::object(),
       "invalid_config: Open DeepSeek Harness to migrate the credential file before connecting"},
      {"a profile that is not UTF-8",
       {{"profiles/web/cordis.patch.yml", "- id: \xff\n"}},
       Json::object(),
       "invalid_config: DeepSeek Harness configuration must be UTF-8"},
      {"no key", {}, Json{{"apiKey", "   "}}, "invalid_input: apiKey is required"},
      {"a key with a line break", {}, Json{{"apiKey", "sk-1\nsk-2"}}, "invalid_key: Invalid API key"},
      {"a key too long", {}, Json{{"apiKey", std::string(4097, 'k')}}, "invalid_key: Invalid API key"},
      {"no model", {}, Json{{"model", nullptr}}, "invalid_input: model is required"},
      {"a protocol of another case",
       {},
       Json{{"protocol", "OpenAI-Responses"}},
       "invalid_protocol: Unsupported DeepSeek Harness protocol"},
      {"a relative home", {}, Json{{"home", "relative/home"}}, "unsafe_path: An absolute data directory is required"},
  };
  for (const Case& c : cases) {
    // A new home and program for each case, so neither files nor plans carry over from the one
    // before.
    DshHome dsh;
    for (const auto& [relative, content] : c.files) write_file(dsh.home() / relative, content);
    Json payload = dsh.payload();
    // Overwrites the named fields and keeps the others valid, so each case fails for its own
    // reason. A null value replaces the model here; it does not remove the field.
    payload.update(c.payload_changes);
    auto answer = dsh.run("connection_preview", payload);
    // Stops the test if the preview was accepted, since there would be no error to read below.
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
    // The plan store is reached through its lock, which is taken after the preview has returned
    // and held to the end of this iteration.
    auto plans = dsh.program().engine.plan_lock.lock();
    ASSERT_TRUE(plans.ok());
    EXPECT_EQ((*plans)->size(), 0u) << c.name;
  }
}

// The four calls cover a new file, a changed one, an unchanged one and an existing empty one. The
// first two become changes, and the other two become guarding files.
TEST(DshPreview, ARecordedChangeWritesTheWholeFileAndAnUnchangedFileGuardsThePlan) {
  std::vector<engine::FileChange> changes;
  std::vector<engine::RelatedFile> related_files;
  record_dsh_file_change(changes, related_files, "/h/a.yml", std::nullopt, "a: 1\n");
  record_dsh_file_change(changes, related_files, "/h/b.yml", std::string("b: 1\n"), "b: 2\n");
  record_dsh_file_change(changes, related_files, "/h/c.yml", std::string("c: 1\n"), "c: 1\n");
  // An empty string means that the file exists without content, which differs from no value for a
  // missing file. Before and after are equal, so this is no change, and the guard is the hash of
  // zero bytes.
  record_dsh_file_change(changes, related_files, "/h/d.yml", std::string(), "");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].before, "(new file)");
  // A missing file has no earlier hash, matching its "(new file)" text.
  EXPECT_EQ(changes[0].before_hash, std::nullopt);
  EXPECT_EQ(changes[1].before, kHidden);
  EXPECT_EQ(changes[1].after, kHidden);
  // The hashes come from the real contents even though the texts shown are hidden, so they can
  // still tell whether the file has changed.
  EXPECT_EQ(changes[1].before_hash, sha256_hex("b: 1\n"));
  EXPECT_EQ(changes[1].after_hash, sha256_hex("b: 2\n"));
  EXPECT_EQ(std::get<engine::WholeContent>(changes[1].content).bytes, "b: 2\n");
  // The order of the calls is kept: c.yml first, then the empty d.yml.
  ASSERT_EQ(related_files.size(), 2u);
  EXPECT_EQ(related_files[0].path, "/h/c.yml");
  EXPECT_EQ(related_files[0].hash, sha256_hex("c: 1\n"));
  EXPECT_EQ(related_files[1].hash, sha256_hex(""));
}

}  // namespace
}  // namespace tavro::agents::dsh
