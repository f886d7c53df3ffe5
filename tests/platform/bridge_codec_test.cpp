/*
 * Pins the texts that pass between the page and the program. An incoming message is accepted only
 * with the right token and gives an id, a command, headers and either JSON arguments or raw bytes;
 * answers and channel messages go back as script text carrying a call or channel number. The
 * remaining tests cover helpers: which page addresses count as the program's own, base64, and the
 * language list taken from the locale.
 */
#include "platform/bridge_codec.h"

#include <gtest/gtest.h>

#include "platform/preferred_languages.h"

namespace tavro::platform {
namespace {

// Written out again inside the raw string messages, so a change here has to be made there too.
constexpr const char* kToken = "b1f0c8a2-9e7d-4c55-8a41-0f6e2d3c4b5a";

TEST(BridgeEnvelope, DecodesJsonArgumentsAndChannels) {
  // args is a string that itself holds JSON, so it needs a second parse. The channel number inside
  // it is listed under channels as well.
  auto envelope =
      decode_envelope(R"({"token":"b1f0c8a2-9e7d-4c55-8a41-0f6e2d3c4b5a","id":7,"command":"app_update_download",)"
                      R"("args":"{\"version\":\"1.0.0\",\"progress\":\"__TAVRO_CHANNEL__:3\"}","channels":[3]})",
                      kToken);
  ASSERT_TRUE(envelope.ok()) << envelope.error();
  EXPECT_EQ(envelope->id, 7u);
  EXPECT_EQ(envelope->command, "app_update_download");
  EXPECT_EQ(std::get<Json>(envelope->args)["version"], "1.0.0");
  EXPECT_EQ(envelope->channels, (std::set<std::uint64_t>{3}));
  EXPECT_FALSE(envelope->args_error.has_value());
}

TEST(BridgeEnvelope, DecodesRawBodiesByteForByte) {
  auto envelope = decode_envelope(
      R"({"token":"b1f0c8a2-9e7d-4c55-8a41-0f6e2d3c4b5a","id":1,"command":"create_ticket_with_attachments",)"
      R"("raw":"AA0K/w==","headers":[]})",
      kToken);
  ASSERT_TRUE(envelope.ok());
  // "AA0K/w==" stands for the bytes 00 0D 0A FF. The length 4 is given because the text starts
  // with a zero byte and would otherwise come out empty.
  EXPECT_EQ(std::get<RawRequest>(envelope->args).body, std::string("\x00\r\n\xFF", 4));
}

// The headers of a call come with a raw body and with a JSON one alike, in the
// page's order; pairs that are not two strings are passed over.
TEST(BridgeEnvelope, HeadersComeWithEveryBody) {
  const PageHeaders expected = {{"X-Tavro-Boundary", "abc"}, {"x-tavro-boundary", "second"}};
  const std::string headers =
      R"("headers":[["X-Tavro-Boundary","abc"],["x-tavro-boundary","second"],["lone"],[1,"x"],"y"])";
  const std::string start = R"({"token":"b1f0c8a2-9e7d-4c55-8a41-0f6e2d3c4b5a","id":1,"command":"c",)";
  struct Case {
    const char* body_kind;
    std::string message;
  };
  const Case cases[] = {
      {"raw", start + R"("raw":"AA0K/w==",)" + headers + "}"},
      {"json", start + R"("args":"{\"title\":\"t\"}","channels":[],)" + headers + "}"},
  };
  for (const auto& c : cases) {
    auto envelope = decode_envelope(c.message, kToken);
    ASSERT_TRUE(envelope.ok()) << c.body_kind;
    EXPECT_EQ(envelope->headers, expected) << c.body_kind;
    EXPECT_FALSE(envelope->args_error.has_value()) << c.body_kind;
  }
  auto without = decode_envelope(start + R"("args":"{}"})", kToken);
  ASSERT_TRUE(without.ok());
  EXPECT_TRUE(without->headers.empty());
}

TEST(BridgeEnvelope, RefusesMessagesWithoutThisProcessToken) {
  // Besides a wrong or absent token, these are refused: an id that is not above zero, an absent
  // command and an absent body.
  const char* messages[] = {
      R"({"id":1,"command":"local_command","args":"{}"})",
      R"({"token":"other","id":1,"command":"local_command","args":"{}"})",
      R"({"token":"b1f0c8a2-9e7d-4c55-8a41-0f6e2d3c4b5a","id":0,"command":"x","args":"{}"})",
      R"({"token":"b1f0c8a2-9e7d-4c55-8a41-0f6e2d3c4b5a","id":-1,"command":"x","args":"{}"})",
      R"({"token":"b1f0c8a2-9e7d-4c55-8a41-0f6e2d3c4b5a","id":2,"args":"{}"})",
      R"({"token":"b1f0c8a2-9e7d-4c55-8a41-0f6e2d3c4b5a","id":2,"command":"x"})",
      "not json",
      "[]",
  };
  for (const char* message : messages) EXPECT_FALSE(decode_envelope(message, kToken).ok()) << message;
  EXPECT_FALSE(decode_envelope(R"({"token":"","id":1,"command":"x","args":"{}"})", "").ok());
}

TEST(BridgeEnvelope, BadArgumentsAreAnsweredNotDropped) {
  auto envelope =
      decode_envelope(R"({"token":"b1f0c8a2-9e7d-4c55-8a41-0f6e2d3c4b5a","id":4,"command":"x","args":"{bad"})", kToken);
  // The message as a whole is accepted and the fault is kept in args_error, so the call's id is
  // still at hand for an answer.
  ASSERT_TRUE(envelope.ok());
  ASSERT_TRUE(envelope->args_error.has_value());
  EXPECT_EQ(envelope->args_error->rfind("invalid args: ", 0), 0u);
}

TEST(BridgeScripts, AnswersAndMessagesAsScriptText) {
  EXPECT_EQ(settle_script(5, true, R"({"a":1})"), R"(window.__TAVRO__.__settle(5,true,{"a":1});)");
  EXPECT_EQ(settle_script(5, false, "plan_stale: \"quoted\"\n\xE4\xB8\xAD"),
            R"(window.__TAVRO__.__settle(5,false,"plan_stale: \"quoted\"\n\u4e2d");)");
  EXPECT_EQ(settle_script(6, false, "bad \xFF"), "window.__TAVRO__.__settle(6,false,\"bad \\ufffd\");");
  EXPECT_EQ(channel_message_script(2, R"({"received":1,"total":null})"),
            R"(window.__TAVRO__.__message(2,{"received":1,"total":null});)");
  EXPECT_EQ(bridge_script_with_token("var token = '@TAVRO_BRIDGE_TOKEN@';", "t"), "var token = 't';");
}

TEST(BridgeGate, OnlyThePageOrigin) {
  EXPECT_TRUE(is_own_page_uri("tavro://localhost/index.html"));
  EXPECT_TRUE(is_own_page_uri("tavro://localhost/"));
  EXPECT_FALSE(is_own_page_uri("tavro://localhost"));
  EXPECT_FALSE(is_own_page_uri("tavro://localhost.evil/"));
  EXPECT_FALSE(is_own_page_uri("file:///tmp/dropped.html"));
  EXPECT_FALSE(is_own_page_uri("https://tavro.ai/"));
}

TEST(Base64, DecodesPaddedInputAndRefusesTheRest) {
  EXPECT_EQ(decode_base64(""), "");
  EXPECT_EQ(decode_base64("TWFu"), "Man");
  EXPECT_EQ(decode_base64("TWE="), "Ma");
  EXPECT_EQ(decode_base64("TQ=="), "M");
  // In turn: too few characters, three pads, a pad before a letter, a fifth character, and a pad
  // in front.
  for (const char* bad : {"TWF", "T===", "TW=u", "TWFu!", "=TWF"}) EXPECT_FALSE(decode_base64(bad).has_value()) << bad;
}

TEST(PreferredLanguages, FromTheLocaleEnvironment) {
  using List = std::vector<std::string>;
  // The encoding after the dot and the modifier after @ are cut, and the underscore becomes a
  // hyphen. "C" and "POSIX" name no language; in the last case the list holds only "C", so the
  // locale supplies "en-GB".
  EXPECT_EQ(preferred_languages("", "zh_CN.UTF-8"), (List{"zh-CN"}));
  EXPECT_EQ(preferred_languages("zh_CN:en_US", "C.UTF-8"), (List{"zh-CN", "en-US"}));
  EXPECT_EQ(preferred_languages("", "C.UTF-8"), List{});
  EXPECT_EQ(preferred_languages("", "POSIX"), List{});
  EXPECT_EQ(preferred_languages("", "de_DE@euro"), (List{"de-DE"}));
  EXPECT_EQ(preferred_languages("C", "en_GB.UTF-8"), (List{"en-GB"}));
}

}  // namespace
}  // namespace tavro::platform
