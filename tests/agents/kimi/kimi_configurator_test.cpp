/*
 * Runs configure_kimi against a config.toml in a temporary home and compares the planned text,
 * mostly byte for byte. A test gives the starting text to connect(), which writes it, calls run()
 * to fill record_ and takes the new text out through written(). The result lives in record_, so
 * the test of a second preview writes it to disk itself before running again. The tests at the end
 * call the helpers for table names and managed tables directly, since the configurator's naming
 * rules rest on them.
 */
#include "agents/kimi/kimi_configurator.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "agents/kimi/kimi_tables.h"
#include "core/ids.h"
#include "support/temp_dir.h"

namespace tavro::agents::kimi {
namespace {

using testing::read_file;
using testing::write_file;

// Holds no path: the expected base_url is this origin with /v1 added.
constexpr const char* kOrigin = "https://gw.example";
// Expected after a successful run even when nothing changes, but not after a refused one.
constexpr const char* kWarning =
    "Kimi config uses the official kimi-cli 1.52 schema; model capability fields are preserved and not guessed";

class KimiConfiguratorTest : public ::testing::Test {
 protected:
  std::filesystem::path config() const { return home_ / "config.toml"; }

  // Clears record_ first, so one test can run several previews without seeing older changes. The
  // first model becomes the default, so `models` must not be empty: front() on an empty vector is
  // undefined.
  Status run(const std::vector<std::string>& models, const std::string& key = "sk-test") {
    record_ = {};
    const Json payload = Json::object();
    const ConnectionRequest request{
        home_.path(), payload, models.front(), models, key, kOrigin, system_agent_environment()};
    return configure_kimi(request, record_);
  }

  // The new text of config.toml, which must be the one change.
  std::string written() const {
    EXPECT_EQ(record_.changes.size(), 1u);
    // EXPECT_EQ lets the test go on after a failure, so this return keeps changes[0] from being
    // read when there is no such element.
    if (record_.changes.size() != 1) return {};
    EXPECT_EQ(record_.changes[0].path, config());
    // std::get throws if the change holds another kind of content, so this also checks that the
    // file is planned as a whole.
    return std::get<engine::WholeContent>(record_.changes[0].content).bytes;
  }

  // Connects a config.toml holding `text` and answers the new text.
  std::string connect(const std::string& text, const std::vector<std::string>& models) {
    write_file(config(), text);
    const Status status = run(models);
    // An ASSERT here would not compile, because it returns without a value and this function
    // answers a string.
    EXPECT_TRUE(status.ok()) << status.error();
    return written();
  }

  testing::TempDir home_;
  PreviewRecord record_;
};

TEST_F(KimiConfiguratorTest, AnEmptyHomeGetsInlineTablesAlongTheMissingPath) {
  // No config.toml exists yet, and that is treated like an empty one. The first model listed,
  // kimi-k2, is also the one that default_model must name.
  ASSERT_TRUE(run({"kimi-k2", "gpt-5.1"}).ok());
  EXPECT_EQ(written(),
            "providers = { tavro = { type = \"openai_responses\", base_url = \"https://gw.example/v1\", "
            "api_key = \"sk-test\" } }\n"
            "default_model = \"tavro_kimi_k2\"\n"
            "models = { tavro_kimi_k2 = { provider = \"tavro\", model = \"kimi-k2\", max_context_size = 200000 }, "
            "tavro_gpt_5_1 = { provider = \"tavro\", model = \"gpt-5.1\", max_context_size = 200000 } }\n");
  EXPECT_EQ(record_.warnings, std::vector<std::string>{kWarning});
  EXPECT_EQ(record_.changes[0].before, "(new file)");
  // `after` is the text for display and must not show the key, while the content to be written,
  // checked above, holds it in full.
  EXPECT_EQ(record_.changes[0].after.find("sk-test"), std::string::npos);
  EXPECT_TRUE(record_.related_files.empty());
}

TEST_F(KimiConfiguratorTest, TheUsersProvidersAndModelsKeepTheirBytes) {
  const std::string original = testing::read_test_fixture("agents/kimi/fixtures/kimi_config.toml");
  const std::string text = connect(original, {"kimi-k2", "gpt-5.1"});
  EXPECT_EQ(text, testing::read_test_fixture("agents/kimi/fixtures/kimi_config.connected.toml"));
  // Every standard table of the user's, from its header to the next one, is as it was.
  for (const char* header : {"[models.kimi-k2]", "[models.\"kimi for coding\"]", "[providers.moonshot]",
                             "[providers.kimi-coding]", "[loop_control]", "[services.moonshot_search]"}) {
    const std::size_t begin = original.find(header);
    ASSERT_NE(begin, std::string::npos) << header;
    // A section ends at the line break before the next header. Adding 1 takes that break into the
    // slice, so blank lines between the tables are compared too. For the last section `end` is
    // npos, and substr takes the rest.
    const std::size_t end = original.find("\n[", begin + 1);
    const std::string section = original.substr(begin, end == std::string::npos ? end : end + 1 - begin);
    EXPECT_NE(text.find(section), std::string::npos) << header;
  }
  // The hash is taken over the bytes as they were read, before any edit.
  EXPECT_EQ(record_.changes[0].before_hash, sha256_hex(original));
}

TEST_F(KimiConfiguratorTest, ASecondPreviewAfterTheChangeFindsNothingToChange) {
  for (const std::string& start :
       {std::string(), testing::read_test_fixture("agents/kimi/fixtures/kimi_config.toml")}) {
    // The third id holds a non-ASCII letter, so its table is named tavro_m_ while its model value
    // keeps the letter. The second run has to find the table by that value.
    const std::string once = connect(start, {"kimi-k2", "gpt-5.1", "m\xC3\xA9"});
    write_file(config(), once);
    ASSERT_TRUE(run({"kimi-k2", "gpt-5.1", "m\xC3\xA9"}).ok());
    // Each model must find its earlier table again and keep its name. If the names were handed out
    // afresh beside the old tables, every preview would add a counter and report a change.
    EXPECT_TRUE(record_.changes.empty()) << once;
    EXPECT_EQ(record_.warnings, std::vector<std::string>{kWarning});
  }
}

TEST_F(KimiConfiguratorTest, EarlierTablesAreReattachedUnderTheirNamesWithTheirKeys) {
  const std::string text = connect(
      "default_model = \"tavro_gpt_5_1_1\"\n"
      "\n"
      "[models.tavro_gpt_5_1_1]\n"
      "provider = \"tavro\"\n"
      "model = \"gpt-5.1\"\n"
      "max_context_size = 128000\n"
      "capabilities = [\"thinking\"]  # added by hand\n"
      "\n"
      "[models.tavro_retired]\n"
      "provider = \"tavro\"\n"
      "model = \"retired\"\n"
      "\n"
      "[models.tavro_no_model]\n"
      "provider = \"tavro\"\n"
      "model = 5\n"
      "\n"
      "[models.mine]\n"
      "provider = \"moonshot\"\n"
      "model = \"retired\"\n",
      {"gpt-5.1"});
  // The table of gpt-5.1 keeps its name tavro_gpt_5_1_1, though the shorter name is free, and its
  // context size of 128000 is not reset to 200000. The tables of provider tavro whose model is not
  // selected, or is not a string, are removed. [models.mine] names the same retired model but
  // stays, because its provider is another one.
  EXPECT_EQ(text,
            "default_model = \"tavro_gpt_5_1_1\"\n"
            "providers = { tavro = { type = \"openai_responses\", base_url = \"https://gw.example/v1\", "
            "api_key = \"sk-test\" } }\n"
            "\n"
            "[models.tavro_gpt_5_1_1]\n"
            "provider = \"tavro\"\n"
            "model = \"gpt-5.1\"\n"
            "max_context_size = 128000\n"
            "capabilities = [\"thinking\"]  # added by hand\n"
            "\n"
            "[models.mine]\n"
            "provider = \"moonshot\"\n"
            "model = \"retired\"\n");
}

TEST_F(KimiConfiguratorTest, AReattachedTableMovesToItsNewNameBeforeNewTablesAreMade) {
  // gpt_5.1 now comes first and takes tavro_gpt_5_1; the earlier table of gpt-5.1
  // moves to tavro_gpt_5_1_1 with its keys; kimi-k2 is no longer selected.
  const std::string text =
      connect(testing::read_test_fixture("agents/kimi/fixtures/kimi_config.connected.toml"), {"gpt_5.1", "gpt-5.1"});
  // The expected text is the fixture with two replacements, so any other byte that the
  // configurator touches fails the test.
  std::string expected = testing::read_test_fixture("agents/kimi/fixtures/kimi_config.connected.toml");
  const std::string models_before =
      "tavro_kimi_k2 = { provider = \"tavro\", model = \"kimi-k2\", max_context_size = 200000 }\n"
      "tavro_gpt_5_1 = { provider = \"tavro\", model = \"gpt-5.1\", max_context_size = 200000 }\n";
  // The line of kimi-k2 is gone, the line of gpt-5.1 is renamed where it stood, and the new table
  // follows at the end.
  const std::string models_after =
      "tavro_gpt_5_1_1 = { provider = \"tavro\", model = \"gpt-5.1\", max_context_size = 200000 }\n"
      "tavro_gpt_5_1 = { provider = \"tavro\", model = \"gpt_5.1\", max_context_size = 200000 }\n";
  // The old lines must appear in the fixture exactly as written above. If they do not, find gives
  // npos and replace throws.
  expected.replace(expected.find(models_before), models_before.size(), models_after);
  // Puts a new first line in place of the old one, up to but not including its line break. This
  // relies on default_model being the first line of the fixture.
  expected.replace(0, expected.find('\n'), "default_model = \"tavro_gpt_5_1\"");
  EXPECT_EQ(text, expected);
}

TEST_F(KimiConfiguratorTest, TablesShiftAlongAChainOfTakenNames) {
  // z takes tavro_z from the table of a, which moves to tavro_a_1 (the counter goes
  // on the base name of a, not on tavro_z), where the table of b stood; that one
  // moves on to tavro_b_1.
  const std::string text = connect(
      "[models]\n"
      "tavro_z = { provider = \"tavro\", model = \"a\", note = \"of a\" }\n"
      "tavro_a_1 = { provider = \"tavro\", model = \"b\", note = \"of b\" }\n",
      {"z", "a", "b"});
  // The notes show which table went where: had the table of a been put at tavro_a_1 before that of
  // b had left it, "of b" would be lost. Both kept tables lacked max_context_size and get it after
  // their own keys. The new top-level keys stand above [models], because in TOML a key below a
  // header belongs to that table.
  EXPECT_EQ(text,
            "providers = { tavro = { type = \"openai_responses\", base_url = \"https://gw.example/v1\", "
            "api_key = \"sk-test\" } }\n"
            "default_model = \"tavro_z\"\n"
            "\n"
            "[models]\n"
            "tavro_a_1 = { provider = \"tavro\", model = \"a\", note = \"of a\", max_context_size = 200000 }\n"
            "tavro_b_1 = { provider = \"tavro\", model = \"b\", note = \"of b\", max_context_size = 200000 }\n"
            "tavro_z = { provider = \"tavro\", model = \"z\", max_context_size = 200000 }\n");
}

// Each case gives the [models] entries before the change and the table name that each selected id
// must end up with. It then checks the managed tables, their models, the default and the user's
// own lines.
TEST_F(KimiConfiguratorTest, ClashingNamesGetTheCounterOnTheBaseName) {
  struct Case {
    std::string name;
    std::string models_table;  // the [models] section before the change
    std::vector<std::string> selected;
    std::vector<std::string> tables;  // the table of each selected id
  };
  // A new table takes the base name if it is free, otherwise the first free counter from 1 on. An
  // earlier table keeps its name until a selected id takes it, and then goes straight to a
  // counter: with x and gpt-5.1 selected, tavro_x passes to x and gpt-5.1 gets tavro_gpt_5_1_1,
  // although tavro_gpt_5_1 is free. Of two earlier tables for one model the later is kept and the
  // other removed.
  const Case cases[] = {
      {"two ids with one base name", "", {"gpt-5.1", "gpt_5.1"}, {"tavro_gpt_5_1", "tavro_gpt_5_1_1"}},
      {"the user's own table",
       "tavro_gpt_5_1 = { provider = \"openai\", model = \"gpt-5.1\" }\n",
       {"gpt-5.1"},
       {"tavro_gpt_5_1_1"}},
      {"the user's own tables, twice",
       "tavro_m = { provider = \"x\" }\ntavro_m_1 = { provider = \"x\" }\n",
       {"m"},
       {"tavro_m_2"}},
      {"a value of the user's", "tavro_m = \"not a table\"\n", {"m"}, {"tavro_m_1"}},
      {"an earlier table whose name a selected id took",
       "tavro_x = { provider = \"tavro\", model = \"gpt-5.1\" }\n",
       {"x", "gpt-5.1"},
       {"tavro_x", "tavro_gpt_5_1_1"}},
      {"an earlier table and a user's table",
       "tavro_x = { provider = \"tavro\", model = \"m\" }\ntavro_m_1 = { provider = \"mine\" }\n",
       {"x", "m"},
       {"tavro_x", "tavro_m_2"}},
      {"an earlier table in dotted keys",
       "tavro_x.provider = \"tavro\"\ntavro_x.model = \"m\"\n",
       {"x", "m"},
       {"tavro_x", "tavro_m_1"}},
      {"the later of two earlier tables of one model",
       "tavro_a = { provider = \"tavro\", model = \"m\" }\ntavro_b = { provider = \"tavro\", model = \"m\" }\n",
       {"m"},
       {"tavro_b"}},
  };
  for (const auto& c : cases) {
    // A case without entries starts from an empty file, not from an empty [models] table, so both
    // ways of adding tables are covered.
    const std::string before = c.models_table.empty() ? std::string() : "[models]\n" + c.models_table;
    const std::string text = connect(before, c.selected);
    auto document = toml_edit::Document::parse(text);
    ASSERT_TRUE(document.ok()) << c.name;
    const auto models = document->find({"models"});
    ASSERT_TRUE(models.has_value()) << c.name;
    auto managed = managed_kimi_models(*models);
    // A copy is sorted, since c.tables must keep the order of c.selected for the comparison by
    // index below. The managed names come in document order, which may differ from the order of
    // selection.
    auto tables = c.tables;
    std::sort(managed.begin(), managed.end());
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(managed, tables) << c.name << "\n" << text;
    for (std::size_t i = 0; i < c.selected.size(); ++i) {
      EXPECT_EQ(document->find({"models", c.tables[i], "model"})->as_string(), c.selected[i]) << c.name;
    }
    EXPECT_EQ(document->find({"default_model"})->as_string(), c.tables[0]) << c.name;
    // The user's own entries are written as they were.
    auto earlier = toml_edit::Document::parse(before);
    ASSERT_TRUE(earlier.ok());
    const auto earlier_models = earlier->find({"models"});
    const std::vector<std::string> earlier_managed =
        earlier_models ? managed_kimi_models(*earlier_models) : std::vector<std::string>();
    for (std::size_t at = 0; at < c.models_table.size();) {
      // Each line of models_table must end in a line break. Without one, find gives npos, adding 1
      // wraps to 0, and the loop would start over without end.
      const std::size_t end = c.models_table.find('\n', at) + 1;
      const std::string line = c.models_table.substr(at, end - at);
      // The key ends at the first dot or space, so "tavro_x.provider = ..." and "tavro_x = {...}"
      // both give tavro_x.
      const std::string key = line.substr(0, line.find_first_of(". "));
      // Lines of managed tables are left out, because those may be renamed, extended or removed.
      if (std::find(earlier_managed.begin(), earlier_managed.end(), key) == earlier_managed.end()) {
        EXPECT_NE(text.find(line), std::string::npos) << c.name << ": " << line;
      }
      at = end;
    }
  }
}

TEST_F(KimiConfiguratorTest, ItemsOfTheWrongKindAreRefusedWithoutAChange) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A plain value, an array and an array of tables are all refused where a table is needed. The
  // error names the path of the item and never its value, which may be a key such as "sk-secret".
  const Case cases[] = {
      {"providers = \"sk-secret\"\n", "invalid_config: Kimi config item providers must be a table"},
      {"providers = [1]\n", "invalid_config: Kimi config item providers must be a table"},
      {"[[providers]]\nname = \"a\"\n", "invalid_config: Kimi config item providers must be a table"},
      {"[providers]\ntavro = \"sk-secret\"\n", "invalid_config: Kimi config item providers.tavro must be a table"},
      {"providers.tavro = 5\n", "invalid_config: Kimi config item providers.tavro must be a table"},
      {"[[providers.tavro]]\ntype = \"a\"\n", "invalid_config: Kimi config item providers.tavro must be a table"},
      {"models = 3\n", "invalid_config: Kimi config item models must be a table"},
      {"[[models]]\nprovider = \"tavro\"\n", "invalid_config: Kimi config item models must be a table"},
  };
  for (const auto& c : cases) {
    write_file(config(), c.text);
    const Status status = run({"m1"});
    ASSERT_FALSE(status.ok()) << c.text;
    EXPECT_EQ(status.error(), c.error) << c.text;
    // A refusal must leave nothing half done: no change, no warning, and the file as it was.
    EXPECT_TRUE(record_.changes.empty());
    EXPECT_TRUE(record_.warnings.empty());
    EXPECT_EQ(read_file(config()), c.text);
  }
}

TEST_F(KimiConfiguratorTest, UnreadableTextIsRefusedByPositionOnly) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Columns count from 1. In the second case the opening quote is at column 11 and the nine
  // characters of the value fill 12 to 20, so the error is at 21, just past the end. The repeated
  // api_key is reported where its second value begins.
  const Case cases[] = {
      {"api_key = \"sk-secret\"\nx = \"\xFF\"\n", "invalid_config: TOML text is not valid UTF-8 at line 2 column 6"},
      {"api_key = \"sk-secret", "invalid_config: TOML parse error at line 1 column 21"},
      {"[providers.tavro]\napi_key = \"sk-secret\"\napi_key = \"sk-secret\"\n",
       "invalid_config: TOML parse error at line 3 column 11"},
  };
  for (const auto& c : cases) {
    write_file(config(), c.text);
    const Status status = run({"m1"});
    ASSERT_FALSE(status.ok()) << c.text;
    EXPECT_EQ(status.error(), c.error);
    // The faulty text holds a key, and an error that quoted the line would give it away.
    EXPECT_EQ(status.error().find("sk-secret"), std::string::npos);
  }
}

TEST_F(KimiConfiguratorTest, KeysAndModelIdsAreWrittenAsEscapedBasicStrings) {
  const std::string key = "sk-\"quoted\"\\back'single";
  const std::string id = "odd\"id\\";
  ASSERT_TRUE(run({id}, key).ok());
  const std::string text = written();
  // In the file, double quotes and backslashes carry a backslash while the single quote stays
  // bare. Reading the text back below must give the very same key and id.
  EXPECT_NE(text.find("api_key = \"sk-\\\"quoted\\\"\\\\back'single\""), std::string::npos) << text;
  auto document = toml_edit::Document::parse(text);
  ASSERT_TRUE(document.ok());
  EXPECT_EQ(document->find({"providers", "tavro", "api_key"})->as_string(), key);
  // The quote and the final backslash of the id each turn into one underscore, but the model value
  // keeps them.
  EXPECT_EQ(document->find({"models", "tavro_odd_id_", "model"})->as_string(), id);
  EXPECT_EQ(document->find({"default_model"})->as_string(), "tavro_odd_id_");
}

TEST(KimiTableSuffix, ReplacesEveryCharacterOutsideAsciiLettersAndDigits) {
  struct Case {
    std::string id;
    std::string suffix;
  };
  // One underscore stands for one whole character, not for one byte: the two three-byte characters
  // give "__" and the four-byte one gives "_". Neighbouring underscores are not merged and case is
  // kept. Different ids can share a suffix, as gpt-5.1 and gpt_5.1 do, which is why table names
  // need a counter.
  const Case cases[] = {
      {"gpt-5.1", "gpt_5_1"},
      {"Kimi-K2", "Kimi_K2"},
      {"caf\xC3\xA9", "caf_"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "__"},
      {"\xF0\x9F\x98\x80x", "_x"},
      {" a  b ", "_a__b_"},
      {"__", "__"},
      {"a/b:c@d", "a_b_c_d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kimi_table_suffix(c.id), c.suffix) << c.id;
    EXPECT_EQ(kimi_table_name(c.id), "tavro_" + c.suffix) << c.id;
  }
}

TEST(ManagedKimiModels, TablesOfEveryFormWhoseProviderIsExactlyTavro) {
  auto document = toml_edit::Document::parse(
      "[models]\n"
      "inline = { provider = \"tavro\" }\n"
      "other = { provider = \"Tavro\" }\n"
      "value = \"tavro\"\n"
      "none = {}\n"
      "number = { provider = 1 }\n"
      "dotted.provider = \"tavro\"\n"
      "\n"
      "[models.standard]\n"
      "provider = \"tavro\"\n");
  ASSERT_TRUE(document.ok());
  // Names come back in document order, whichever way the table is written. The comparison is
  // exact, so "Tavro" belongs to the user.
  EXPECT_EQ(managed_kimi_models(*document->find({"models"})),
            (std::vector<std::string>{"inline", "dotted", "standard"}));
  EXPECT_EQ(kimi_model_provider(*document, "standard"), "tavro");
  // Unlike the list of managed tables, this gives back any provider that is a string. A number, a
  // missing key, an entry that is no table and an absent entry all give nullopt.
  EXPECT_EQ(kimi_model_provider(*document, "other"), "Tavro");
  EXPECT_EQ(kimi_model_provider(*document, "number"), std::nullopt);
  EXPECT_EQ(kimi_model_provider(*document, "none"), std::nullopt);
  EXPECT_EQ(kimi_model_provider(*document, "value"), std::nullopt);
  EXPECT_EQ(kimi_model_provider(*document, "missing"), std::nullopt);
  // A document without [models] is no error either.
  auto empty = toml_edit::Document::parse("");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(kimi_model_provider(*empty, "standard"), std::nullopt);
}

}  // namespace
}  // namespace tavro::agents::kimi
