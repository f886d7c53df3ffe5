#include "agents/codex/codex_model_catalog.h"

#include <gtest/gtest.h>

#include "agents/codex/codex_instructions.h"
#include "core/local_error.h"
#include "engine/config_read.h"
#include "support/temp_dir.h"

namespace tavro::agents::codex {
namespace {

const std::string kInstructionsMarker = "\"@BASE_INSTRUCTIONS@\"";

// The catalog text with every copy of the instruction text (as JSON writes it)
// replaced by a marker, so that the golden file shows the layout.
std::string with_marker(std::string text) {
  const std::string escaped = Json(std::string(codex_base_instructions())).dump();
  for (auto at = text.find(escaped); at != std::string::npos; at = text.find(escaped, at)) {
    text.replace(at, escaped.size(), kInstructionsMarker);
  }
  return text;
}

Json levels(std::initializer_list<const char*> names) {
  Json array = Json::array();
  for (const char* name : names) array.push_back(Json{{"description", name}, {"effort", name}});
  return array;
}

TEST(CodexModelCatalog, TheFileLayout) {
  const Json catalog = build_model_catalog({"gpt-5.4", "vendor/model-x"}, Json::object());
  auto text = model_catalog_text(catalog);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(with_marker(*text), testing::read_test_fixture("agents/codex/fixtures/catalog_two_models.json"));
  // The marker stands for exactly the instruction text, in both entries.
  for (const auto& entry : parse_json(*text)->at("models")) {
    EXPECT_EQ(entry.at("base_instructions"), std::string(codex_base_instructions()));
  }
}

TEST(CodexModelCatalog, CapabilitiesOfEachModel) {
  const Json payload = {
      {"reasoning",
       {{"team/coder", {{"levels", {"high", Json{{"effort", "low"}}, "turbo"}}, {"default", "minimal"}}},
        {"gpt-5.2", {{"levels", Json::array()}}},
        {"openai/gpt-5.3-codex", "not an object"}}},
  };
  struct Case {
    std::string id;
    Json default_level;
    Json supported;
  };
  const Case cases[] = {
      {"team/coder", "low", levels({"low", "high"})},  // the payload's levels, in canonical order
      {"gpt-5.2", nullptr, Json::array()},             // an empty list given wins over the fixed table
      {"openai/gpt-5.4", "xhigh", levels({"low", "medium", "high", "xhigh"})},         // prefix dropped for the table
      {"openai/gpt-5.3-codex", "medium", levels({"low", "medium", "high", "xhigh"})},  // unusable data: table
      {"OpenAI/gpt-5.4", nullptr, Json::array()},                                      // the prefix is matched exactly
      {"openai/", nullptr, Json::array()},
      {"vendor/model-x", nullptr, Json::array()},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) ids.push_back(c.id);
  const Json entries = build_model_catalog(ids, payload).at("models");
  ASSERT_EQ(entries.size(), std::size(cases));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Json& entry = entries[i];
    EXPECT_EQ(entry.at("slug"), cases[i].id);
    EXPECT_EQ(entry.at("display_name"), cases[i].id);
    EXPECT_EQ(entry.at("priority"), i) << cases[i].id;
    EXPECT_EQ(entry.at("default_reasoning_level"), cases[i].default_level) << cases[i].id;
    EXPECT_EQ(entry.at("supported_reasoning_levels"), cases[i].supported) << cases[i].id;
  }
}

TEST(CodexModelCatalog, ReasoningThatIsNotAnObjectIsIgnored) {
  for (const Json& reasoning : {Json(nullptr), Json("gpt-5.4"), Json::array({Json::object()})}) {
    const Json entry = build_model_catalog({"gpt-5.4"}, Json{{"reasoning", reasoning}}).at("models").at(0);
    EXPECT_EQ(entry.at("default_reasoning_level"), "xhigh") << reasoning.dump();
  }
}

TEST(CodexModelCatalog, InstructionsKeepTheCatalogWithinTheSizeLimit) {
  const std::string_view instructions = codex_base_instructions();
  EXPECT_LT(instructions.size(), 30000u);
  EXPECT_GT(instructions.size(), 10000u);
  EXPECT_TRUE(instructions.starts_with("You are a coding agent"));
  EXPECT_FALSE(instructions.ends_with("\n"));

  // The largest selection a connection allows: 128 ids of 200 bytes, each with
  // characters that JSON escapes.
  std::vector<std::string> ids;
  for (int i = 0; i < 128; ++i) {
    std::string id = std::to_string(i) + "\"\\";
    id.resize(200, '\\');
    ids.push_back(id);
  }
  auto text = model_catalog_text(build_model_catalog(ids, Json::object()));
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_LT(text->size(), kMaxConfigBytes);
}

TEST(CodexModelCatalog, ATextOverTheLimitIsRefused) {
  // {"models": ["x..."]} in the pretty form is 28 bytes besides the string.
  const std::size_t fits = kMaxConfigBytes - 28;
  auto at_limit = model_catalog_text(Json{{"models", {std::string(fits, 'x')}}});
  ASSERT_TRUE(at_limit.ok()) << at_limit.error();
  EXPECT_EQ(at_limit->size(), kMaxConfigBytes);
  EXPECT_EQ(model_catalog_text(Json{{"models", {std::string(fits + 1, 'x')}}}).error(),
            "invalid_model: Model catalog exceeds the configuration size limit");
  const Json invalid_utf8 = {{"models", {std::string("\xFF")}}};
  EXPECT_EQ(local_error_code(model_catalog_text(invalid_utf8).error()), "invalid_config");
}

}  // namespace
}  // namespace tavro::agents::codex
