/*
 * Drives submit_ticket_with_attachments against a fake gateway and compares what comes back as
 * text. An upload has to pass three checks in a fixed order, signed in, then boundary, then raw
 * body, and one that fails is answered locally with the request log still empty. One that passes
 * goes out once with its bytes untouched, and the gateway's answer is then sorted into data or an
 * error. Tests that need to get past the first check call sign_in beforehand.
 */
#include "gateway/ticket_submission.h"

#include <gtest/gtest.h>

#include "gateway_fixture.h"

namespace tavro::gateway {
namespace {

using namespace std::string_literals;
using testing::FakeAnswer;
using testing::FakeGateway;

constexpr const char* kTicketPath = "/client/support/tickets/create";
const std::string kBadBoundary = R"({"code":"400","message":"Invalid attachment form boundary","status":null})";
const std::string kNoDocument = R"({"code":"400","message":"Missing attachment form data","status":null})";
const std::string kSignedOut = R"({"code":"401","message":"Login required","status":401})";

TicketUpload raw_upload(const std::string& boundary, std::string bytes) {
  return TicketUpload{{{"x-tavro-boundary", boundary}}, std::move(bytes)};
}

class TicketTest : public GatewayFixture {
 protected:
  std::string submit(const TicketUpload& upload) {
    auto answer = submit_ticket_with_attachments(gateway(), upload);
    return answer ? answer->dump() : answer.error().to_text();
  }
};

TEST(TicketBoundary, LettersDigitsAndFiveMarksFromOneToSeventy) {
  for (const std::string& boundary :
       {std::string("a"), std::string(70, 'Z'), std::string("----WebKitFormBoundary7MA4YWxkTrZu0gW"),
        std::string("aZ09'+-._"), std::string("'''")}) {
    EXPECT_TRUE(is_valid_boundary(boundary)) << boundary;
  }
  // The last text gives its length because a plain literal would end at the zero byte and leave
  // "a", which is a good boundary. 71 characters are one more than the longest allowed.
  for (const std::string& boundary :
       {std::string(), std::string(71, 'a'), std::string("a b"), std::string("a\tb"), std::string("a/b"),
        std::string("a=b"), std::string("a:b"), std::string("caf\xC3\xA9"), std::string("\"ab\""), std::string("(a)"),
        std::string("a,b"), std::string("a?b"), std::string("a\r\nb"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(is_valid_boundary(boundary)) << boundary;
  }
}

TEST_F(TicketTest, SignedOutIsTheAnswerWhateverWasSent) {
  EXPECT_EQ(submit(raw_upload("abc", "--abc--")), kSignedOut);
  EXPECT_EQ(submit(TicketUpload{{}, Json::object()}), kSignedOut);
  // The boundary "a b" is wrong as well, yet signed out is the answer: the session is looked at
  // first.
  EXPECT_EQ(submit(raw_upload("a b", "")), kSignedOut);
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(TicketTest, TheBoundaryIsCheckedBeforeTheBodyAndNothingIsSent) {
  sign_in("tok-1");
  EXPECT_EQ(submit(TicketUpload{{}, std::string("--abc--")}), kBadBoundary);
  EXPECT_EQ(submit(TicketUpload{{{"x-tavro-boundary", ""}}, std::string("x")}), kBadBoundary);
  EXPECT_EQ(submit(TicketUpload{{{"x-tavro-boundary", std::string(71, 'b')}}, std::string("x")}), kBadBoundary);
  EXPECT_EQ(submit(TicketUpload{{{"x-other", "abc"}}, std::string("x")}), kBadBoundary);
  EXPECT_EQ(submit(TicketUpload{{{"x-tavro-boundary", "a b"}}, Json::object()}), kBadBoundary);
  EXPECT_EQ(submit(TicketUpload{{{"x-tavro-boundary", "abc"}}, Json::object()}), kNoDocument);
  // The kind of body decides, not its text: the same characters as a JSON string are no document.
  EXPECT_EQ(submit(TicketUpload{{{"x-tavro-boundary", "abc"}}, Json("--abc--")}), kNoDocument);
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(TicketTest, TheBytesTravelByteForByteWithTheBoundaryAndTheToken) {
  sign_in("tok-1");
  // The s suffix keeps the zero bytes; a plain literal would end at the first one. Mixed line ends
  // and bytes that are not UTF-8 would show up any conversion on the way.
  const std::string bytes = "--b'+.-_9\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n\0\xFF\xFE\r\n\n\r"s +
                            std::string(300000, '\0') + "\r\n--b'+.-_9--\r\n"s;
  // Header names in any case; the first value counts.
  const TicketUpload upload{
      {{"Content-Type", "text/plain"}, {"X-Tavro-Boundary", "b'+.-_9"}, {"x-tavro-boundary", "z"}}, bytes};
  const std::string answer = submit(upload);
  EXPECT_EQ(answer, Json::parse(FakeGateway::default_answer("POST", kTicketPath).body).at("data").dump());
  const auto log = fake_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].target, kTicketPath);
  EXPECT_EQ(log[0].body, bytes);
  // The whole list is compared, so the page's own Content-Type and its boundary headers must not
  // travel. The Content-Type that is sent is built from the boundary.
  EXPECT_EQ(
      log[0].header_lines,
      (std::vector<std::string>{host_line(), "User-Agent: TavroDesktop/1.0", "Accept: application/json",
                                "Content-Type: multipart/form-data; boundary=b'+.-_9", "Authorization: Bearer tok-1",
                                "Content-Length: " + std::to_string(bytes.size())}));
}

TEST_F(TicketTest, AnEmptyDocumentIsSentAsAnEmptyBody) {
  sign_in("tok-1");
  EXPECT_EQ(submit(raw_upload("abc", "")),
            Json::parse(FakeGateway::default_answer("POST", kTicketPath).body).at("data").dump());
  EXPECT_EQ(fake_.requests().at(0).body, "");
  EXPECT_EQ(fake_.requests().at(0).header("Content-Length"), "0");
}

TEST_F(TicketTest, AnswersAreClassifiedLikeTicketCreateAndScrubbedOfTheToken) {
  sign_in("tok-secret-1");
  fake_.script(kTicketPath,
               FakeAnswer::json(400, Json{{"code", "SUPPORT_TICKET_003"}, {"codeMsg", "Bad form for tok-secret-1"}}));
  EXPECT_EQ(submit(raw_upload("abc", "--abc--")),
            R"({"code":"SUPPORT_TICKET_003","message":"Bad form for [REDACTED]","status":400})");
  // A successful answer with the wrong fields is an error of its own kind and carries no HTTP
  // status.
  fake_.script(kTicketPath, FakeAnswer::business(Json{{"ticket", "half"}}));
  EXPECT_EQ(submit(raw_upload("abc", "--abc--")),
            R"({"code":"contract_error","message":"Unexpected Tavro response fields","status":null})");
  // This case has to follow the other two because a 401 ends the session: the slot is emptied, and
  // the fourth submit is answered without a request, which leaves three in the log.
  fake_.script(kTicketPath, FakeAnswer::json(401, Json::object()));
  EXPECT_EQ(submit(raw_upload("abc", "--abc--")),
            R"({"code":"session_expired","message":"Session expired","sessionExpired":true,"status":401})");
  EXPECT_FALSE(slot().session.has_value());
  EXPECT_EQ(submit(raw_upload("abc", "--abc--")), kSignedOut);
  EXPECT_EQ(fake_.requests().size(), 3u);  // each sent once
}

}  // namespace
}  // namespace tavro::gateway
