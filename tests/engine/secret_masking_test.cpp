#include "engine/secret_masking.h"

#include <gtest/gtest.h>

namespace tavro::engine {
namespace {

const std::string kBullets(kMaskBullets);
const std::string kQuoted = "\"" + kBullets + "\"";

TEST(MaskSecretLine, TableOfCases) {
  struct Case {
    std::string line, expected;
  };
  const Case cases[] = {
      // Each word, anywhere in the lower-cased line, also inside longer words.
      {"api_key = \"sk-123\"", "api_key = " + kQuoted},
      {"  \"apiKey\": \"sk-123\",", "  \"apiKey\": " + kQuoted},
      {"token=abc", "token= " + kQuoted},
      {"client_secret: abc", "client_secret: " + kQuoted},
      {"PASSWORD=hunter2 # comment", "PASSWORD= " + kQuoted},
      {"Authorization: Bearer abc", "Authorization: " + kQuoted},
      {"x-api-key: abc", "x-api-key: " + kQuoted},
      {"header = \"BEARER abc\"", "header = " + kQuoted},
      {"\"credentials\": {", "\"credentials\": " + kQuoted},
      {"private_key: |", "private_key: " + kQuoted},
      {"AWS_ACCESS_KEY_ID=AKIA", "AWS_ACCESS_KEY_ID= " + kQuoted},
      {"experimental_bearer_token = \"t\"", "experimental_bearer_token = " + kQuoted},
      // "=" decides before ":", wherever each stands.
      {"base_url = \"https://gw.example/v1?token=abc\"", "base_url = " + kQuoted},
      {"token: a=b", "token: a= " + kQuoted},
      {"url: https://x/?token=1", "url: https://x/?token= " + kQuoted},
      // No separator: the bullets alone.
      {"TOKEN", kBullets},
      {"  my secret stays here", kBullets},
      // A character whose lower case is ASCII: KELVIN SIGN is a "k".
      {"api_\xE2\x84\xAA"
       "ey: v",
       "api_\xE2\x84\xAA"
       "ey: " +
           kQuoted},
      // Lines without any of the words keep their text, carriage returns included.
      {"model = \"gpt-5\"\r", "model = \"gpt-5\"\r"},
      {"a\rb: c", "a\rb: c"},
      {"", ""},
      {"keyboard: tok en", "keyboard: tok en"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secret_line(c.line), c.expected) << c.line;
}

TEST(MaskSecretLines, SplitsAtLineFeedsAndDropsTheFinalLineEnd) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"", ""},
      {"\n", ""},
      {"a\n", "a"},
      {"a\r\nb\r\n", "a\nb"},
      {"a\n\nb", "a\n\nb"},
      {"x\ry\n", "x\ry"},
      {"\r\n\r\n", "\n"},
      {"model = \"m\"\r\napi_key = \"sk\"\r\n# end", "model = \"m\"\napi_key = " + kQuoted + "\n# end"},
      {"{\n  \"apiKey\": \"sk\",\n  \"url\": \"u\"\n}\n", "{\n  \"apiKey\": " + kQuoted + "\n  \"url\": \"u\"\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secret_lines(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tavro::engine
