/*
 * Checks the URL parser and the form encoder as pure text functions, with no network behind them.
 * Parsing is strict: input that is not already a well-formed https address is refused rather than
 * repaired, apart from lowering the case of scheme and host.
 */
#include "platform/https_url.h"

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

TEST(HttpsUrl, ReadsEachPartAndSeesAnEmptyQueryOrFragment) {
  auto url = parse_https_url("HTTPS://API.Tavro.ai:8443/v1/models?x=1#top");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->host, "api.tavro.ai");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/v1/models");
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(url->fragment, "top");
  EXPECT_EQ(url->origin(), "https://api.tavro.ai:8443");

  // A mark with nothing after it gives an empty string, and a missing mark gives no value. The
  // difference matters to the origin check, which refuses a bare "?" or "#".
  auto empty_marks = parse_https_url("https://tavro.ai/a?#");
  ASSERT_TRUE(empty_marks.ok());
  EXPECT_EQ(empty_marks->query, "");
  EXPECT_EQ(empty_marks->fragment, "");
  auto bare = parse_https_url("https://tavro.ai/a");
  EXPECT_FALSE(bare->query.has_value());
  EXPECT_FALSE(bare->fragment.has_value());
}

TEST(HttpsUrl, RefusesWhatIsNotAPlainHttpsAddress) {
  // Ports run from 1 to 65535, a percent sign needs two hex digits after it, and bytes above 0x7F
  // must already be escaped. User names are refused with or without a password.
  for (const char* text : {"http://tavro.ai",
                           "https:/tavro.ai",
                           "https://",
                           "https://user@tavro.ai/",
                           "https://user:pw@tavro.ai",
                           "https://tavro.ai:0",
                           "https://tavro.ai:65536",
                           "https://tavro.ai:",
                           "https://tavro.ai:8a",
                           "https://ta vro.ai",
                           "https://tavro..ai",
                           "https://tavro.ai/a b",
                           "https://tavro.ai/a\nb",
                           "https://tavro.ai/%zz",
                           "https://tavro.ai/%4",
                           "https://tavro.ai/\xC3\xA9",
                           "https://tavro.ai/a?b c",
                           "https://tavro.ai/a#b#c",
                           "https://[::1",
                           "ftp://tavro.ai"}) {
    EXPECT_FALSE(parse_https_url(text).ok()) << text;
  }
  EXPECT_TRUE(parse_https_url("https://[::1]:8443/x").ok());
  EXPECT_TRUE(parse_https_url("https://127.0.0.1:18443").ok());
}

TEST(HttpsUrl, AnOriginHasNoPathNotEvenASlash) {
  EXPECT_TRUE(parse_https_origin("https://127.0.0.1:18443").ok());
  for (const char* text : {"https://tavro.ai/", "https://tavro.ai/x", "https://tavro.ai?", "https://tavro.ai#"}) {
    EXPECT_FALSE(parse_https_origin(text).ok()) << text;
  }
}

TEST(HttpsUrl, PathsHoldOnlyPathCharacters) {
  EXPECT_TRUE(is_valid_url_path("/client/apikeys/page"));
  // The escaped slash passes as three ordinary characters; only the form of the escape is checked.
  EXPECT_TRUE(is_valid_url_path("/a/%2F:@!$&'()*+,;=-._~"));
  for (const char* path : {"", "client", "/a?b", "/a#b", "/a b", "/a\tb", "/%G0", "/\x7F"}) {
    EXPECT_FALSE(is_valid_url_path(path)) << path;
  }
}

TEST(FormEncoding, SpacesArePlusSignsAndEverythingUnsafeIsEscaped) {
  EXPECT_EQ(form_urlencode({}), "");
  EXPECT_EQ(form_urlencode({{"modelName", "gpt 5"}}), "modelName=gpt+5");
  EXPECT_EQ(form_urlencode({{"modelName", ""}}), "modelName=");
  // Form encoding has its own set of plain characters: "*", "-", "." and "_" stay, but "~" becomes
  // %7E although a path may hold it as it is.
  EXPECT_EQ(form_urlencode({{"a b", "x+y&z=w/?#%"}, {"k", "*-._~"}}), "a+b=x%2By%26z%3Dw%2F%3F%23%25&k=*-._%7E");
  // Escaping works byte by byte, so one three-byte UTF-8 character gives three escapes, followed
  // by %0A for the line break.
  EXPECT_EQ(form_urlencode({{"n", "\xE6\xA8\xA1\n"}}), "n=%E6%A8%A1%0A");
}

}  // namespace
}  // namespace tavro::platform
