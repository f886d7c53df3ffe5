/*
 * Feeds literal config.toml and auth.json texts to the Codex readers and checks the value, verdict
 * or error that comes back. Config texts go through parse_codex_config into an editable document,
 * which the effective-value, managed-table and active-profile checks then query; auth texts become
 * Json for the sign-in checks. Both parsers must report where bad input fails without quoting it,
 * since the text may hold a key. Most tests are tables of cases, and no files are touched.
 */
#include "agents/codex/codex_config_reading.h"

#include <gtest/gtest.h>

#include "agents/codex/codex_auth.h"

namespace tavro::agents::codex {
namespace {

constexpr std::string_view kBaseUrl = "https://gw.example/v1";

// Exactly the five keys that make a provider table count as managed. It ends in a newline, so a
// test can append one more key and have it land in this same table.
const std::string kManagedTable =
    "[model_providers.tavro_connect]\n"
    "name = \"Tavro Connect\"\n"
    "base_url = \"https://gw.example/v1\"\n"
    "wire_api = \"responses\"\n"
    "experimental_bearer_token = \"sk-test\"\n"
    "requires_openai_auth = true\n";

// Uses EXPECT because ASSERT needs a function that returns void; a text that does not parse is
// still reported with its error.
toml_edit::Document doc(const std::string& text) {
  auto parsed = parse_codex_config(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return std::move(parsed).value();
}

TEST(CodexConfigReading, ParseErrorsNameAPositionOnly) {
  EXPECT_EQ(doc("").text(), "");
  // No file at all is accepted, just like an empty one.
  EXPECT_TRUE(parse_codex_config(std::nullopt).ok());
  // Every input holds "sk-" so the loop can look for a leak. The byte position counts from zero:
  // "a = 1" and its line break take bytes 0 to 5, and the bad byte after "sk-" is byte 14.
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"model = \"sk-secret-value", "invalid_config: TOML parse error at line 1 column"},
      {"a = 1\nb = \"sk-\xFF\"\n", "invalid_config: invalid UTF-8 sequence at byte 14"},
      {"key = \"sk-secret\"\nkey = 2\n", "invalid_config: TOML parse error at line 2 column"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_codex_config(c.bytes);
    ASSERT_FALSE(parsed.ok()) << c.bytes;
    // A prefix match, so the exact column and the parser's own wording after it stay open.
    EXPECT_TRUE(parsed.error().starts_with(c.error)) << parsed.error();
    EXPECT_EQ(parsed.error().find("sk-"), std::string::npos) << parsed.error();
  }
}

TEST(CodexConfigReading, EffectiveValues) {
  struct Case {
    std::string text;
    std::optional<std::string> model;
  };
  // A key present in the active profile decides alone, even with the wrong type: model = 5 there
  // gives no value instead of falling back to "top". The fallback applies when the profile lacks
  // the key, is missing, or is not a table.
  const Case cases[] = {
      {"model = \"top\"\n", "top"},
      {"model = \"top\"\nprofile = \"fast\"\n[profiles.fast]\nmodel = \"fast-model\"\n", "fast-model"},
      {"model = \"top\"\nprofile = \"fast\"\n[profiles.fast]\neffort = \"low\"\n", "top"},  // key not in the profile
      {"model = \"top\"\nprofile = \"fast\"\n[profiles.fast]\nmodel = 5\n", std::nullopt},  // hides the top level
      {"model = \"top\"\nprofile = \"fast\"\nprofiles = { fast = { model = \"inline\" } }\n", "inline"},
      {"model = \"top\"\nprofile = \" fast\"\n[profiles.fast]\nmodel = \"fast-model\"\n", "top"},  // not trimmed
      {"model = \"top\"\nprofile = \"missing\"\n[profiles.fast]\nmodel = \"fast-model\"\n", "top"},
      {"model = \"top\"\nprofile = 3\n[profiles.fast]\nmodel = \"fast-model\"\n", "top"},
      {"model = \"top\"\nprofile = \"fast\"\nprofiles = \"fast\"\n", "top"},
      {"model = [\"a\"]\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(codex_effective_value(doc(c.text), "model"), c.model) << c.text;
}

TEST(CodexConfigReading, ManagedProviderTable) {
  struct Case {
    std::string text;
    bool managed;
  };
  // The form of the table does not matter, header or inline, but the content must match exactly. A
  // trailing slash on the URL, another letter case in the name, a blank token, the string "true"
  // for the boolean or one extra key each make it the user's own table.
  const Case cases[] = {
      {kManagedTable, true},
      {"[model_providers]\ntavro_connect = { name = \"Tavro Connect\", base_url = \"https://gw.example/v1\", "
       "wire_api = \"responses\", experimental_bearer_token = \"k\", requires_openai_auth = true }\n",
       true},
      {"model_providers = { tavro_connect = { name = \"Tavro Connect\", base_url = \"https://gw.example/v1\", "
       "wire_api = \"responses\", experimental_bearer_token = \"k\", requires_openai_auth = true } }\n",
       true},
      {kManagedTable + "env_key = \"X\"\n", false},  // a sixth key
      {"[model_providers.tavro_connect]\nname = \"Tavro Connect\"\nbase_url = \"https://gw.example/v1/\"\n"
       "wire_api = \"responses\"\nexperimental_bearer_token = \"k\"\nrequires_openai_auth = true\n",
       false},
      {"[model_providers.tavro_connect]\nname = \"Tavro Connect\"\nbase_url = \"https://gw.example/v1\"\n"
       "wire_api = \"responses\"\nexperimental_bearer_token = \" \\t\"\nrequires_openai_auth = true\n",
       false},
      {"[model_providers.tavro_connect]\nname = \"Tavro Connect\"\nbase_url = \"https://gw.example/v1\"\n"
       "wire_api = \"responses\"\nexperimental_bearer_token = \"k\"\nrequires_openai_auth = \"true\"\n",
       false},
      {"[model_providers.tavro_connect]\nname = \"tavro connect\"\nbase_url = \"https://gw.example/v1\"\n"
       "wire_api = \"responses\"\nexperimental_bearer_token = \"k\"\nrequires_openai_auth = true\n",
       false},
      {"model_providers = \"tavro_connect\"\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_managed_codex_provider(doc(c.text), kBaseUrl), c.managed) << c.text;
  // The same table is foreign under another base URL: the verdict depends on the URL passed in,
  // not on the table alone.
  EXPECT_FALSE(is_managed_codex_provider(doc(kManagedTable), "https://other.example/v1"));
}

TEST(CodexConfigReading, ActiveProfileChecks) {
  const std::string overrides = "invalid_config: Active Codex profile fast overrides ";
  const std::string advice = ". Update the profile to use the Tavro route before connecting.";
  struct Case {
    std::string profile_body;
    std::string extra;
    std::string error;
  };
  // An override is refused only if it leads elsewhere. Values are trimmed first, blank or
  // non-string ones count as unset, and "openai" or the gateway's own URL pass. "tavro_connect"
  // passes only when the managed table is there to back it, which is what the extra text supplies.
  const Case cases[] = {
      {"model = \"m\"\nmodel_provider = \"openai\"\n", "", ""},
      {"model_provider = \"  openai \"\n", "", ""},
      {"model_provider = \"azure\"\n", "", overrides + "model_provider" + advice},
      {"model_provider = \"tavro_connect\"\n", "", overrides + "model_provider" + advice},
      {"model_provider = \"tavro_connect\"\n", kManagedTable, ""},
      {"model_provider = \"   \"\nopenai_base_url = 7\nexperimental_bearer_token = \"\"\n", "", ""},
      {"openai_base_url = \" https://gw.example/v1 \"\n", "", ""},
      {"openai_base_url = \"https://elsewhere.example/v1\"\n", "", overrides + "openai_base_url" + advice},
      {"experimental_bearer_token = \"sk-own\"\n", "", overrides + "experimental_bearer_token" + advice},
      // The order of the checks: the provider first.
      {"experimental_bearer_token = \"sk-own\"\nmodel_provider = \"azure\"\n", "",
       overrides + "model_provider" + advice},
  };
  for (const auto& c : cases) {
    // The padded name still selects the table "fast", and errors show it trimmed.
    // codex_effective_value differs: there " fast" matches no profile. The extra text must come
    // last, because it opens a table of its own and would swallow the profile's keys.
    const std::string text = "profile = \" fast \"\n\n[profiles.fast]\n" + c.profile_body + c.extra;
    const Status status = check_active_codex_profile(doc(text), kBaseUrl);
    EXPECT_EQ(status.ok() ? std::string() : status.error(), c.error) << text;
  }
  // No active profile, or one that names no table: nothing to check.
  for (const char* text : {"[profiles.fast]\nmodel_provider = \"azure\"\n",
                           "profile = \"slow\"\n[profiles.fast]\nmodel_provider = \"azure\"\n",
                           "profile = \"fast\"\nprofiles = { fast = \"azure\" }\n"}) {
    EXPECT_TRUE(check_active_codex_profile(doc(text), kBaseUrl).ok()) << text;
  }
}

TEST(CodexAuthReading, LoginAndApiKeyForms) {
  struct Case {
    std::string text;
    bool login;
    bool api_key;
  };
  // A missing auth_mode counts as a login if the access token is not blank, but an explicit null
  // does not. With "apikey" the tokens are ignored and a non-blank key is needed; the mode is
  // matched by exact case. Both answers can be false, never both true here.
  const Case cases[] = {
      {R"({"tokens": {"access_token": "at"}})", true, false},
      {R"({"auth_mode": "chatgpt", "tokens": {"access_token": "at"}})", true, false},
      {R"({"auth_mode": "apikey", "tokens": {"access_token": "at"}, "OPENAI_API_KEY": "sk"})", false, true},
      {R"({"auth_mode": null, "tokens": {"access_token": "at"}})", false, false},
      {R"({"tokens": {"access_token": " "}})", false, false},
      {R"({"tokens": "at"})", false, false},
      {R"({"auth_mode": "apikey", "OPENAI_API_KEY": "\t"})", false, false},
      {R"({"auth_mode": "ApiKey", "OPENAI_API_KEY": "sk"})", false, false},
      {R"([])", false, false},
      {R"({})", false, false},
  };
  for (const auto& c : cases) {
    auto auth = parse_codex_auth(c.text);
    ASSERT_TRUE(auth.ok()) << auth.error();
    EXPECT_EQ(codex_login_available(*auth), c.login) << c.text;
    EXPECT_EQ(codex_auth_is_api_key(*auth), c.api_key) << c.text;
  }
  // A missing file reads as an empty object, which the cases above show to be neither kind of
  // sign-in.
  EXPECT_EQ(*parse_codex_auth(std::nullopt), Json::object());
}

TEST(CodexAuthReading, ParseErrorsNameAPositionOnly) {
  // The nesting limit is 128: that depth still parses, and one more bracket is refused with an
  // error of its own.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const std::string at_limit = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse_codex_auth(at_limit).ok());
  // The last input breaks off a two-byte UTF-8 sequence. The text before the value takes bytes 0
  // to 19 and "sk-" takes 20 to 22, so the error names byte 23.
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"{\"OPENAI_API_KEY\": \"sk-secret", "invalid_config: invalid JSON at line 1 column"},
      {deep, "invalid_config: JSON nested too deeply"},
      {"{\"OPENAI_API_KEY\": \"sk-\xC3\"}", "invalid_config: invalid UTF-8 sequence at byte 23"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_codex_auth(c.bytes);
    // No input is printed on failure here, unlike in the tables above.
    ASSERT_FALSE(parsed.ok());
    EXPECT_TRUE(parsed.error().starts_with(c.error)) << parsed.error();
    EXPECT_EQ(parsed.error().find("sk-"), std::string::npos);
  }
}

TEST(CodexAuthReading, ApiKeySignInKeepsOtherKeys) {
  // The login's own entries, tokens and last_refresh, must go, while an unknown key such as
  // z_extra must survive with its nested value. The null key shows that an existing entry is
  // overwritten.
  const Json auth = {{"OPENAI_API_KEY", nullptr},
                     {"auth_mode", "chatgpt"},
                     {"last_refresh", "2025-01-01T00:00:00Z"},
                     {"tokens", {{"access_token", "at"}}},
                     {"z_extra", {{"nested", Json::array()}}}};
  EXPECT_EQ(*api_key_auth_text(auth, "sk-new"),
            "{\n"
            "  \"OPENAI_API_KEY\": \"sk-new\",\n"
            "  \"auth_mode\": \"apikey\",\n"
            "  \"z_extra\": {\n"
            "    \"nested\": []\n"
            "  }\n"
            "}");
  // Valid JSON that is not an object gives no place for the key, so it is refused, null included.
  for (const Json& other : {Json::array(), Json("x"), Json(nullptr)}) {
    EXPECT_EQ(api_key_auth_text(other, "sk").error(), "invalid_config: auth.json must be an object");
  }
}

}  // namespace
}  // namespace tavro::agents::codex
