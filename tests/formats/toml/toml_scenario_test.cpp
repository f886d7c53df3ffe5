// The call sequences of the Codex and Kimi Code configurators, on users' files
// and on empty ones, with the exact bytes they must leave.
#include <gtest/gtest.h>

#include <string>

#include "formats/toml/toml_document.h"
#include "support/temp_dir.h"

namespace tavro::toml_edit {
namespace {

// Uses EXPECT_TRUE because gtest's ASSERT_ macros expand to a bare return and cannot stand in a
// function that returns a value. The caller receives the document by move and owns it.
Document parsed(const std::string& text) {
  auto doc = Document::parse(text);
  EXPECT_TRUE(doc.ok());
  return std::move(doc).value();
}

// Evaluates expr once and keeps its Status, so an edit with side effects does not run again when
// the failure message is built. ASSERT_TRUE returns from the enclosing function, which must
// therefore return void; inside a helper it ends the helper and not the test that called it. The
// do/while wrapper makes the macro one statement, so it can stand before an else.
#define ASSERT_OK(expr)                                            \
  do {                                                             \
    const Status status_ = (expr);                                 \
    ASSERT_TRUE(status_.ok()) << #expr << ": " << status_.error(); \
  } while (0)

// The order of the entries is the order of the lines in the expected texts, so moving one changes
// the bytes. The last value is a boolean and must come out as a bare true, without quotes.
const Entries kManagedProvider = {{"name", "Tavro Connect"},
                                  {"base_url", "https://gw.example/v1"},
                                  {"wire_api", "responses"},
                                  {"experimental_bearer_token", "sk-test"},
                                  {"requires_openai_auth", true}};

// Leaves the login settings alone and edits only root keys and the managed provider table. The
// order of the set calls decides the order in which new root keys appear: on an empty file model
// comes first and model_catalog_json last.
void connect_codex_keep_login(Document& doc, const std::string& catalog) {
  ASSERT_OK(doc.set({"model"}, "gpt-5.2"));
  // Removing a key that is not there must count as success, since this same sequence also runs on
  // an empty file.
  ASSERT_OK(doc.remove({"openai_base_url"}));
  // Adds a bare [model_providers] header only if nothing defines the table yet. A file that
  // already has [model_providers.local] gets no such header, because the child's header defines
  // the parent implicitly.
  ASSERT_OK(doc.ensure_table({"model_providers"}));
  ASSERT_OK(doc.set_table({"model_providers", "tavro_connect"}, kManagedProvider));
  // This runs after the tables were written, yet the key must land above the first header.
  // Appended at the end of the file it would belong to [model_providers.tavro_connect] instead of
  // the root.
  ASSERT_OK(doc.set({"model_provider"}, "tavro_connect"));
  ASSERT_OK(doc.set({"model_reasoning_effort"}, "high"));
  ASSERT_OK(doc.set({"model_catalog_json"}, catalog));
}

// The active profile gets the new values only for keys it already holds.
void mirror_profile(Document& doc, const std::string& profile) {
  // Reads the root values, so it has to run after the root keys were changed. Each key has three
  // outcomes: absent from the profile, it is skipped; present in both, the root value is copied;
  // present only in the profile, it is removed.
  for (const char* key :
       {"model", "model_reasoning_effort", "model_catalog_json", "model_provider", "openai_base_url"}) {
    if (!doc.find({"profiles", profile, key})) continue;
    if (doc.find({key})) {
      ASSERT_OK(doc.copy_value({key}, {"profiles", profile, key}));
    } else {
      // The root no longer has this key, so the profile must not keep an older value. This is the
      // path for openai_base_url, which connect_codex_keep_login has just removed from the root.
      ASSERT_OK(doc.remove({"profiles", profile, key}));
    }
  }
}

TEST(TomlScenario, CodexKeepLoginOnAUsersConfig) {
  Document doc = parsed(testing::read_test_fixture("formats/toml/fixtures/codex_config.toml"));
  // These two checks pin what the fixture must provide: "fast" is the active profile, which the
  // mirror step below names literally, and model_providers exists only through the headers of its
  // children.
  ASSERT_EQ(doc.find({"profile"})->as_string(), "fast");
  ASSERT_EQ(doc.find({"model_providers"})->table_kind(), TableKind::Implicit);
  connect_codex_keep_login(doc, "/home/u/.codex/tavro-models.json");
  mirror_profile(doc, "fast");
  EXPECT_EQ(doc.text(), testing::read_test_fixture("formats/toml/fixtures/codex_config.keep_login.toml"));

  // Connecting again changes nothing: the managed table is replaced in place.
  const std::string once = doc.text();
  connect_codex_keep_login(doc, "/home/u/.codex/tavro-models.json");
  mirror_profile(doc, "fast");
  EXPECT_EQ(doc.text(), once);
  // The model must agree with the text after repeated edits: five entries, as many as
  // kManagedProvider holds, and a flag that reads back as a boolean and not as a string.
  const auto provider = doc.find({"model_providers", "tavro_connect"});
  ASSERT_TRUE(provider.has_value());
  EXPECT_EQ(provider->table_kind(), TableKind::Standard);
  EXPECT_EQ(provider->size(), 5u);
  EXPECT_EQ(provider->get("requires_openai_auth")->as_boolean(), true);
}

// The four root keys are expected above both headers although three of them are set after the
// tables. A blank line separates the blocks, also between the empty [model_providers] and its
// child.
TEST(TomlScenario, CodexKeepLoginOnAnEmptyFile) {
  Document doc = parsed("");
  connect_codex_keep_login(doc, "/home/u/.codex/tavro-models.json");
  EXPECT_EQ(doc.text(),
            "model = \"gpt-5.2\"\n"
            "model_provider = \"tavro_connect\"\n"
            "model_reasoning_effort = \"high\"\n"
            "model_catalog_json = \"/home/u/.codex/tavro-models.json\"\n"
            "\n"
            "[model_providers]\n"
            "\n"
            "[model_providers.tavro_connect]\n"
            "name = \"Tavro Connect\"\n"
            "base_url = \"https://gw.example/v1\"\n"
            "wire_api = \"responses\"\n"
            "experimental_bearer_token = \"sk-test\"\n"
            "requires_openai_auth = true\n");
}

// The file's missing final line break is kept: the last expected line ends without one even though
// it is newly written. Lines added before it still get their own breaks.
TEST(TomlScenario, CodexKeepLoginOnAFileWithoutFinalLineBreak) {
  Document doc = parsed(testing::read_test_fixture("formats/toml/fixtures/codex_no_final_newline.toml"));
  connect_codex_keep_login(doc, "/c");
  EXPECT_EQ(doc.text(),
            "# no final line break\n"
            "model = \"gpt-5.2\"\n"
            "model_provider = \"tavro_connect\"\n"
            "model_reasoning_effort = \"high\"\n"
            "model_catalog_json = \"/c\"\n"
            "\n"
            "[model_providers.local]\n"
            "name = \"Local\"\n"
            "base_url = \"http://localhost:8080/v1\"\n"
            "\n"
            "[model_providers.tavro_connect]\n"
            "name = \"Tavro Connect\"\n"
            "base_url = \"https://gw.example/v1\"\n"
            "wire_api = \"responses\"\n"
            "experimental_bearer_token = \"sk-test\"\n"
            "requires_openai_auth = true");
}

// Lines that the edits add must end in \r\n like the rest of the file, so that no mixed line
// endings arise.
TEST(TomlScenario, CodexApiKeyModeOnACrlfFile) {
  Document doc = parsed(testing::read_test_fixture("formats/toml/fixtures/codex_crlf.toml"));
  ASSERT_OK(doc.set({"model"}, "gpt-5.2"));
  ASSERT_OK(doc.remove({"model_providers", "tavro_connect"}));
  ASSERT_OK(doc.set({"model_provider"}, "openai"));
  ASSERT_OK(doc.set({"openai_base_url"}, "https://gw.example/v1"));
  // The C++ literal holds single backslashes, and writing a TOML basic string doubles them. The
  // value C:\Users stands in the file as C:\\Users, which the expected literal below spells with
  // four backslashes.
  ASSERT_OK(doc.set({"model_catalog_json"}, "C:\\Users\\u\\.codex\\tavro-models.json"));
  ASSERT_OK(doc.remove({"forced_login_method"}));
  EXPECT_EQ(doc.text(),
            "model = \"gpt-5.2\"\r\n"
            "# comment\r\n"
            "model_provider = \"openai\"\r\n"
            "openai_base_url = \"https://gw.example/v1\"\r\n"
            "model_catalog_json = \"C:\\\\Users\\\\u\\\\.codex\\\\tavro-models.json\"\r\n"
            "\r\n"
            "[profiles.work]\r\n"
            "model = \"gpt-5\"\r\n"
            "\r\n"
            "[mcp_servers.git]\r\n"
            "command = \"uvx\"\r\n"
            "args = [\"mcp-server-git\"]\r\n");
  // Reading the value back undoes the escaping, so the caller gets the same path it passed in.
  EXPECT_EQ(doc.find({"model_catalog_json"})->as_string(), "C:\\Users\\u\\.codex\\tavro-models.json");
}

// Starts from the output of the keep-login scenario and takes the managed table out again, while
// its sibling azure under the same parent must survive.
TEST(TomlScenario, CodexApiKeyModeRemovesTheManagedTable) {
  Document doc = parsed(testing::read_test_fixture("formats/toml/fixtures/codex_config.keep_login.toml"));
  ASSERT_OK(doc.remove({"model_providers", "tavro_connect"}));
  ASSERT_OK(doc.set({"model_provider"}, "openai"));
  EXPECT_FALSE(doc.find({"model_providers", "tavro_connect"}).has_value());
  EXPECT_TRUE(doc.find({"model_providers", "azure"}).has_value());
  // Everything from the MCP servers on is as the user wrote it.
  const std::string original = testing::read_test_fixture("formats/toml/fixtures/codex_config.toml");
  // If the marker were missing from the fixture, find would return npos and substr would throw, so
  // the test cannot pass by comparing an empty tail.
  const std::string tail = original.substr(original.find("# MCP servers"));
  EXPECT_TRUE(doc.text().ends_with(tail));
  // Exactly one blank line may remain where the table was. In the managed table the wire_api line
  // is followed by the token line, so this match can only come from the end of another table.
  EXPECT_NE(doc.text().find("wire_api = \"responses\"\n\n# MCP servers"), std::string::npos);
}

// Sets the keys one by one instead of replacing the table, so other keys in it stay. Missing
// parents are created on the way. Replace::Whole also drops a comment behind the old value, as the
// standard-table test below shows.
void set_kimi_provider(Document& doc) {
  ASSERT_OK(doc.set({"providers", "tavro", "type"}, "openai_responses", Replace::Whole));
  ASSERT_OK(doc.set({"providers", "tavro", "base_url"}, "https://gw.example/v1", Replace::Whole));
  ASSERT_OK(doc.set({"providers", "tavro", "api_key"}, "sk-test", Replace::Whole));
}

void set_kimi_model(Document& doc, const std::string& table, const std::string& id) {
  ASSERT_OK(doc.set({"models", table, "provider"}, "tavro", Replace::Whole));
  ASSERT_OK(doc.set({"models", table, "model"}, id, Replace::Whole));
  // The context size is only a default: a value already in the table wins, so 128000 stays 128000
  // and 200000 is written only where the key is absent.
  if (!doc.find({"models", table, "max_context_size"})) {
    ASSERT_OK(doc.set({"models", table, "max_context_size"}, std::int64_t{200000}, Replace::Whole));
  }
}

TEST(TomlScenario, KimiOnAUsersConfig) {
  Document doc = parsed(testing::read_test_fixture("agents/kimi/fixtures/kimi_config.toml"));
  set_kimi_provider(doc);
  ASSERT_OK(doc.set({"default_model"}, "tavro_kimi_k2", Replace::Whole));
  set_kimi_model(doc, "tavro_kimi_k2", "kimi-k2");
  set_kimi_model(doc, "tavro_gpt_5_1", "gpt-5.1");
  EXPECT_EQ(doc.text(), testing::read_test_fixture("agents/kimi/fixtures/kimi_config.connected.toml"));
  // Read from the edited document without parsing it again: the provider entry is an inline table,
  // not one with its own header.
  EXPECT_EQ(doc.find({"providers", "tavro"})->table_kind(), TableKind::Inline);
  EXPECT_EQ(doc.find({"models", "tavro_gpt_5_1", "provider"})->as_string(), "tavro");
}

TEST(TomlScenario, KimiReconnectRenamesAndRemovesManagedTables) {
  // gpt_5.1 now comes first and takes tavro_gpt_5_1; the earlier table of gpt-5.1
  // moves to tavro_gpt_5_1_1 with its keys; kimi-k2 is no longer selected.
  Document doc = parsed(testing::read_test_fixture("agents/kimi/fixtures/kimi_config.connected.toml"));
  ASSERT_OK(doc.remove({"models", "tavro_kimi_k2"}));
  // The rename has to come before the new tavro_gpt_5_1 is filled. Otherwise set_kimi_model would
  // write gpt_5.1 into the table that belongs to gpt-5.1, and that table's own keys would not move
  // along.
  ASSERT_OK(doc.rename({"models", "tavro_gpt_5_1"}, "tavro_gpt_5_1_1"));
  ASSERT_OK(doc.set({"default_model"}, "tavro_gpt_5_1", Replace::Whole));
  set_kimi_model(doc, "tavro_gpt_5_1", "gpt_5.1");
  set_kimi_model(doc, "tavro_gpt_5_1_1", "gpt-5.1");
  std::string expected = testing::read_test_fixture("agents/kimi/fixtures/kimi_config.connected.toml");
  // The expected text is derived from the fixture by swapping these two adjacent lines. The
  // removed entry leaves no gap, the renamed one keeps its place, and the new one follows it.
  const std::string models_before =
      "tavro_kimi_k2 = { provider = \"tavro\", model = \"kimi-k2\", max_context_size = 200000 }\n"
      "tavro_gpt_5_1 = { provider = \"tavro\", model = \"gpt-5.1\", max_context_size = 200000 }\n";
  const std::string models_after =
      "tavro_gpt_5_1_1 = { provider = \"tavro\", model = \"gpt-5.1\", max_context_size = 200000 }\n"
      "tavro_gpt_5_1 = { provider = \"tavro\", model = \"gpt_5.1\", max_context_size = 200000 }\n";
  expected.replace(expected.find(models_before), models_before.size(), models_after);
  // Replaces the first line up to but not including its line break, so default_model has to be the
  // first line of the fixture.
  expected.replace(0, expected.find('\n'), "default_model = \"tavro_gpt_5_1\"");
  EXPECT_EQ(doc.text(), expected);
}

// With no headers to fill, the missing parents become inline tables at the root, in the order of
// the calls that first need them. The second model is added inside the existing models table
// instead of starting another line.
TEST(TomlScenario, KimiOnAnEmptyFile) {
  Document doc = parsed("");
  set_kimi_provider(doc);
  ASSERT_OK(doc.set({"default_model"}, "tavro_kimi_k2", Replace::Whole));
  set_kimi_model(doc, "tavro_kimi_k2", "kimi-k2");
  set_kimi_model(doc, "tavro_gpt_5_1", "gpt-5.1");
  EXPECT_EQ(doc.text(),
            "providers = { tavro = { type = \"openai_responses\", base_url = \"https://gw.example/v1\", "
            "api_key = \"sk-test\" } }\n"
            "default_model = \"tavro_kimi_k2\"\n"
            "models = { tavro_kimi_k2 = { provider = \"tavro\", model = \"kimi-k2\", max_context_size = 200000 }, "
            "tavro_gpt_5_1 = { provider = \"tavro\", model = \"gpt-5.1\", max_context_size = 200000 } }\n");
}

// Existing keys keep their position and new ones go to the end of their own table, before the
// blank line that precedes the next header. The untouched key extra and the context size of 128000
// stay.
TEST(TomlScenario, KimiFillsStandardTablesInPlace) {
  Document doc = parsed(
      "[providers.tavro]\n"
      "type = \"old\"   # replaced whole\n"
      "extra = 1\n"
      "\n"
      "[models.tavro_kimi_k2]\n"
      "provider = \"tavro\"\n"
      "max_context_size = 128000\n");
  set_kimi_provider(doc);
  set_kimi_model(doc, "tavro_kimi_k2", "kimi-k2");
  EXPECT_EQ(doc.text(),
            "[providers.tavro]\n"
            "type = \"openai_responses\"\n"
            "extra = 1\n"
            "base_url = \"https://gw.example/v1\"\n"
            "api_key = \"sk-test\"\n"
            "\n"
            "[models.tavro_kimi_k2]\n"
            "provider = \"tavro\"\n"
            "max_context_size = 128000\n"
            "model = \"kimi-k2\"\n");
}

TEST(TomlScenario, KimiManagedTablesAreFoundInTableOrder) {
  const Document doc = parsed(testing::read_test_fixture("agents/kimi/fixtures/kimi_config.connected.toml"));
  const auto models = doc.find({"models"});
  ASSERT_TRUE(models.has_value());
  std::vector<std::string_view> managed;
  for (auto name : models->keys()) {
    const auto entry = models->get(name);
    // The order of the conditions matters: get("provider") is asked only of tables, and its result
    // is read only once it is known to exist. Entries of other providers are passed over.
    if (entry->is_table() && entry->get("provider") && entry->get("provider")->as_string() == "tavro") {
      managed.push_back(name);
    }
  }
  EXPECT_EQ(managed, (std::vector<std::string_view>{"tavro_kimi_k2", "tavro_gpt_5_1"}));
}

}  // namespace
}  // namespace tavro::toml_edit
