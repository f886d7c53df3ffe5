#include "agents/dsh/dsh_credentials.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "agents/dsh/dsh_files.h"
#include "agents/dsh/dsh_home_patch.h"
#include "engine/atomic_write.h"
#include "formats/yaml/yaml_reader.h"
#include "support/temp_dir.h"
#include "support/yaml_print.h"

namespace tavro::agents::dsh {
namespace {

using testing::TempDir;
using testing::write_file;

const std::string kMigrate = "invalid_config: Open DeepSeek Harness to migrate the credential file before connecting";

std::string rendered(std::string_view text, std::string_view key) {
  auto document = parse_dsh_credentials(text);
  if (!document) return document.error();
  auto result = render_dsh_credentials(text, *document, key);
  return result ? *result : result.error();
}

TEST(DshCredentials, TheSameKeyLeavesTheTextByteForByte) {
  const std::string texts[] = {
      "# written by DeepSeek Harness\r\n"
      "version: 1\r\n"
      "refs:\r\n"
      "  TAVRO_DSH_API_KEY: sk-same   # ours\r\n"
      "records: {}\r\n",
      // even with tags and anchors, which a rewrite would refuse
      "version: !!int 1\nrefs: &r\n  TAVRO_DSH_API_KEY: !secret sk-same\nrecords:\n  copy: *r\n",
  };
  for (const auto& text : texts) EXPECT_EQ(rendered(text, "sk-same"), text);
}

TEST(DshCredentials, ADifferentKeyRewritesTheDocumentKeepingTheReferencePosition) {
  const std::string text =
      "# comments are lost with a rewrite\n"
      "version: 1\n"
      "refs:\n"
      "  OTHER_KEY: other-secret\n"
      "  TAVRO_DSH_API_KEY: sk-old\n"
      "  LAST: \"123\"\n"
      "records:\n"
      "  github: {token: ref:OTHER_KEY, scopes: [repo]}\n"
      "extra: kept\n";
  EXPECT_EQ(rendered(text, "sk-new"),
            "version: 1\n"
            "refs:\n"
            "  OTHER_KEY: other-secret\n"
            "  TAVRO_DSH_API_KEY: sk-new\n"
            "  LAST: \"123\"\n"
            "records:\n"
            "  github:\n"
            "    token: ref:OTHER_KEY\n"
            "    scopes:\n"
            "      - repo\n"
            "extra: kept\n");
}

TEST(DshCredentials, AMissingReferenceOrRefsIsAdded) {
  EXPECT_EQ(rendered("version: 1\nrefs:\n  A: a\n", "sk"), "version: 1\nrefs:\n  A: a\n  TAVRO_DSH_API_KEY: sk\n");
  EXPECT_EQ(rendered("version: 1\nrefs: null\nrecords: {}\n", "sk"),
            "version: 1\nrefs:\n  TAVRO_DSH_API_KEY: sk\nrecords: {}\n");
  EXPECT_EQ(rendered("records: {}\nversion: 1\n", "sk"), "records: {}\nversion: 1\nrefs:\n  TAVRO_DSH_API_KEY: sk\n");
  // A stored value of another kind is replaced.
  EXPECT_EQ(rendered("version: 1\nrefs: {TAVRO_DSH_API_KEY: 42}\n", "42"),
            "version: 1\nrefs:\n  TAVRO_DSH_API_KEY: \"42\"\n");
}

TEST(DshCredentials, AnEmptyFileIsTheNewDocument) {
  const std::string fresh = "version: 1\nrefs:\n  TAVRO_DSH_API_KEY: sk-1\nrecords: {}\n";
  for (const std::string text : {"", " \n\t\n", "\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF  \n"}) {
    EXPECT_EQ(rendered(text, "sk-1"), fresh) << text;
  }
  auto missing = dsh_text_utf8(std::nullopt);
  ASSERT_TRUE(missing);
  EXPECT_EQ(rendered(*missing, "sk-1"), fresh);
}

// The key stands in the clear in the agent's own credential file: a new file is
// readable by its owner only, in a folder of the owner's own.
TEST(DshCredentials, ANewCredentialFileIsWrittenForItsOwnerOnly) {
  TempDir tmp;
  const std::filesystem::path home = tmp / "new-home";
  const std::filesystem::path path = credentials_path(home);
  auto text = dsh_text_utf8(std::nullopt);
  ASSERT_TRUE(text);
  auto document = parse_dsh_credentials(*text);
  ASSERT_TRUE(document);
  auto rendered_text = render_dsh_credentials(*text, *document, "sk-secret");
  ASSERT_TRUE(rendered_text);
  ASSERT_TRUE(write_file_atomic(path, *rendered_text));
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
  EXPECT_EQ(std::filesystem::status(home).permissions(), std::filesystem::perms(0700));
}

TEST(DshCredentials, AKeyWithYamlCharactersReadsBackAsTheSameString) {
  const std::string key = "sk-#1 *x* !y &z <<: 'q' \"d\"";
  const std::string text = rendered("", key);
  EXPECT_EQ(text.find('#'), std::string::npos) << text;
  auto document = parse_dsh_credentials(text);
  ASSERT_TRUE(document) << document.error();
  ASSERT_NE(dsh_stored_api_key(*document), nullptr);
  EXPECT_EQ(*dsh_stored_api_key(*document), key);
  EXPECT_EQ(rendered(text, key), text);
}

TEST(DshCredentials, OtherVersionsAndFormsAreRefused) {
  const std::string refused[] = {
      "version: 2\n",
      "version: 1.0\n",
      "version: \"1\"\n",
      "version: true\n",
      "refs: {}\n",
      "version: 1\nrefs: [a]\n",
      "version: 1\nrecords: text\n",
      "- version: 1\n",
      "# only a comment\n",
  };
  for (const auto& text : refused) EXPECT_EQ(rendered(text, "sk"), kMigrate) << text;
  // Tags are looked through.
  EXPECT_TRUE(parse_dsh_credentials("version: !v 1\nrefs: !r {}\n"));
}

TEST(DshCredentials, UnreadableOrReferencingTextsAreNotRewritten) {
  EXPECT_EQ(rendered("version: 1\nrefs: {a: [}\n", "sk"),
            "invalid_config: Invalid DeepSeek Harness credential file YAML at line 2, column 12");
  EXPECT_EQ(rendered("version: 1\nversion: 1\n", "sk"),
            "invalid_config: Invalid DeepSeek Harness credential file YAML at line 2, column 1");
  EXPECT_EQ(rendered("version: 1\nrefs:\n  A: &a x\n  B: *a\n", "sk"),
            "invalid_config: The DeepSeek Harness credential file uses YAML references or tags");
  EXPECT_EQ(rendered("version: 1\nrefs: {A: [!s x]}\n", "sk"),
            "invalid_config: Could not render the DeepSeek Harness credential file");
}

const std::string kOverride = "dsh_config_conflict: The home-level cordis.patch.yml overrides llm-pi-ai";

TEST(DshHomePatch, MayNotOverrideWhatAConnectionSets) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "ok"},
      {"", "ok"},
      {"# nothing yet\n", "ok"},
      {"- id: llm-pi-ai\n  priority: 2\n- id: credentials\n  disabled: false\n", "ok"},
      {"- id: llm-pi-ai\n  config: null\n", "ok"},
      {"- id: llm-pi-ai\n  config: {}\n", kOverride},
      {"- id: llm-pi-ai\n  config: !c {}\n", kOverride},
      {"- id: llm-pi-ai\n  disabled: true\n", kOverride},
      {"- id: credentials\n  disabled: true\n",
       "dsh_config_conflict: The home-level patch disables the native credential store"},
      {"- id: x\n  insert:\n    - {name: \"@deepseek-ai/dsh-llm-pi-ai/provider\", config: {provider: tavro}}\n",
       "dsh_config_conflict: DeepSeek Harness already defines the tavro route in a provider plugin"},
      {"- id: credentials\n- id: credentials\n", "dsh_config_conflict: Duplicate credentials patch"},
      {"id: llm-pi-ai\n", "invalid_config: DeepSeek Harness profile must contain a YAML sequence"},
      {"- id: [\n", "invalid_config: Invalid DeepSeek Harness profile YAML at line 2, column 1"},
      {"- id: \xFF\n", "invalid_config: DeepSeek Harness configuration must be UTF-8"},
  };
  for (const auto& [content, expected] : cases) {
    const Status checked = check_dsh_home_patch(content);
    EXPECT_EQ(checked ? "ok" : checked.error(), expected) << content.value_or("(missing)");
  }
}

TEST(DshHomePatch, IsReadFromTheHomeWithoutFollowingLinks) {
  TempDir home;
  EXPECT_TRUE(verify_dsh_home_patch(home.path()));
  write_file(home / "cordis.patch.yml", "- id: credentials\n  disabled: true\n");
  const Status disabled = verify_dsh_home_patch(home.path());
  ASSERT_FALSE(disabled);
  EXPECT_EQ(disabled.error(), "dsh_config_conflict: The home-level patch disables the native credential store");

  std::filesystem::remove(home / "cordis.patch.yml");
  write_file(home / "real.yml", "");
  std::filesystem::create_symlink(home / "real.yml", home / "cordis.patch.yml");
  const Status linked = verify_dsh_home_patch(home.path());
  ASSERT_FALSE(linked);
  EXPECT_TRUE(linked.error().starts_with("unsafe_path:")) << linked.error();
}

}  // namespace
}  // namespace tavro::agents::dsh
