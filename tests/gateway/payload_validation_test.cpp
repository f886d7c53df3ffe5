/*
 * Checks the payload rules of each operation by feeding JSON text to validate_payload and
 * comparing the complete error text. Most tests are tables handed to check(), which runs each row
 * through outcome(). Many rows break two rules at once, because the order of the checks decides
 * which error is reported and is itself under test. The general order is the operation's own
 * checks, then pagination, then the wallet scene.
 */
#include "gateway/payload_validation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavro::gateway {
namespace {

// The error's text, or "ok". Payloads are JSON text, read as the page's are.
std::string outcome(const std::string& operation, const std::string& payload) {
  // Parsing from text keeps differences that C++ literals would blur, such as 3 against 3.0, or an
  // integer too large for 64 bits.
  auto checked = validate_payload(operation, Json::parse(payload));
  return checked ? "ok" : checked.error().to_text();
}

// The code is the string "400" while the status is null, because no server has answered when a
// payload is refused.
std::string refused(const std::string& message) {
  return R"({"code":"400","message":")" + message + R"(","status":null})";
}

struct Case {
  std::string operation;
  std::string payload;
  std::string expected;  // "ok" or the error's text
};

void check(const std::vector<Case>& cases) {
  // EXPECT lets the remaining rows run after a mismatch, and the operation and payload are printed
  // to identify the failing row.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.operation, c.payload), c.expected) << c.operation << " " << c.payload;
}

// The count is of units, not bytes or characters: an emoji repeated 80 times is 320 bytes of UTF-8
// but 160 UTF-16 units.
std::string repeat(const std::string& unit, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

// A ticket that passes every rule, with one member replaced.
std::string ticket_with(const std::string& member) {
  Json ticket = {{"category", 3},
                 {"title", "Cannot connect"},
                 {"description", "Details"},
                 {"captchaId", "c-1"},
                 {"captchaCode", "0042"}};
  // The argument is the inside of a JSON object, so it may hold several members separated by
  // commas, as the contact rows do with contactEmail and contactName.
  const Json replacement = Json::parse("{" + member + "}");
  for (const auto& [name, value] : replacement.items()) {
    // This marker value removes the member, which lets a row test a missing member separately from
    // a null one.
    if (value == "<absent>")
      ticket.erase(name);
    else
      ticket[name] = value;
  }
  return ticket.dump();
}

TEST(RequiredText, BlankWrongTypedAndMissingMembersFailAlikeAndTheTextIsKeptAsSent) {
  check({
      {"login", R"({"email":"   ","password":"pw"})", refused("Missing field: email")},
      {"login", R"({"email":" a@b.c ","password":"pw"})", "ok"},
      {"login", R"({"email":"a@b.c","password":5})", refused("Missing field: password")},
      {"login", R"({"email":"a@b.c","password":null})", refused("Missing field: password")},
      {"login", R"({"email":"a@b.c","password":""})", refused("Missing field: password")},
      {"login", R"({"email":"a@b.c","password":"\u3000\u00a0\t"})", refused("Missing field: password")},
      {"login", R"({"password":"pw"})", refused("Missing field: email")},
      {"login", R"(["a@b.c","pw"])", refused("Missing field: email")},
      {"login", R"("a@b.c")", refused("Missing field: email")},
      {"balance", R"("not an object")", "ok"},
      {"balance", "null", "ok"},
      {"sendCode", R"({"loginChallengeToken":" x "})", "ok"},
      {"sendCode", R"({})", refused("Missing field: loginChallengeToken")},
      {"createKey", R"({"keyName":{}})", refused("Missing field: keyName")},
      {"deleteKey", R"({})", refused("Missing field: apiKeyId")},
      {"keyGroups", R"({"apiKeyId":[]})", refused("Missing field: apiKeyId")},
      {"ticketDetail", R"({})", refused("Missing field: ticketNo")},
      {"recordDetails", R"({"requestId":"r"})", "ok"},
      {"recordDetails", R"({"requestId":true})", refused("Missing field: requestId")},
  });
  // The helper hands back the text with its blanks; they matter only for deciding whether it is
  // empty.
  EXPECT_EQ(*require_text_field(Json{{"n", " a "}}, "n"), " a ");
}

TEST(VerificationCode, SixAsciiDigitsExactlyAsSent) {
  const std::string wrong = refused("Verification code must contain six digits");
  // The value is inserted as raw JSON, so a row chooses between a string, with its own quotes, and
  // a bare number.
  auto code = [](const std::string& value) {
    return R"({"loginChallengeToken":"ch","verificationCode":)" + value + "}";
  };
  // The required-text check runs before the digit check, so six blanks or the number 123456 are
  // reported as a missing field and not as a malformed code. Full-width digits are six characters
  // but not ASCII, so they fail the digit rule. The challenge token is checked first, which hides
  // the short code in the last row.
  check({
      {"verifyCode", code(R"("123456")"), "ok"},
      {"verifyCode", code(R"("000000")"), "ok"},
      {"verifyCode", code(R"("12345")"), wrong},
      {"verifyCode", code(R"("1234567")"), wrong},
      {"verifyCode", code(R"(" 123456")"), wrong},
      {"verifyCode", code(R"("123456 ")"), wrong},
      {"verifyCode", code(R"("12345a")"), wrong},
      {"verifyCode", code(R"("１２３４５６")"), wrong},  // full-width digits
      {"verifyCode", code(R"("      ")"), refused("Missing field: verificationCode")},
      {"verifyCode", code("123456"), refused("Missing field: verificationCode")},
      {"verifyCode", R"({"verificationCode":"12"})", refused("Missing field: loginChallengeToken")},
  });
}

TEST(KeyStatus, OnlyActiveOrDisabledAndTheKeyIdComesFirst) {
  // This rule has an error code of its own instead of the usual "400", so refused() cannot build
  // the text.
  const std::string bad_status = R"({"code":"API_KEY_004","message":"Invalid API Key status","status":null})";
  // A missing, null or numeric status gives the same error as an unknown word, not a "Missing
  // field" message. In the last row both members are at fault and the key id wins.
  check({
      {"updateKeyStatus", R"({"apiKeyId":"k","status":"active"})", "ok"},
      {"updateKeyStatus", R"({"apiKeyId":"k","status":"disabled"})", "ok"},
      {"updateKeyStatus", R"({"apiKeyId":"k","status":"ACTIVE"})", bad_status},
      {"updateKeyStatus", R"({"apiKeyId":"k","status":null})", bad_status},
      {"updateKeyStatus", R"({"apiKeyId":"k","status":1})", bad_status},
      {"updateKeyStatus", R"({"apiKeyId":"k"})", bad_status},
      {"updateKeyStatus", R"({"status":"nope"})", refused("Missing field: apiKeyId")},
  });
}

TEST(TicketCreate, CategoryIsAnIntegerFromOneToSixWrittenAsAnInteger) {
  const std::string choose = refused("Choose a ticket category");
  // The type decides before the range does: 3.0 and 3e0 equal 3 but parse as floating point and
  // are refused. The bounds 1 and 6 pass, while 0 and 7 fail.
  check({
      {"ticketCreate", ticket_with(R"("category":3)"), "ok"},
      {"ticketCreate", ticket_with(R"("category":1)"), "ok"},
      {"ticketCreate", ticket_with(R"("category":6)"), "ok"},
      {"ticketCreate", ticket_with(R"("category":3.0)"), choose},
      {"ticketCreate", ticket_with(R"("category":3e0)"), choose},
      {"ticketCreate", ticket_with(R"("category":"3")"), choose},
      {"ticketCreate", ticket_with(R"("category":0)"), choose},
      {"ticketCreate", ticket_with(R"("category":7)"), choose},
      {"ticketCreate", ticket_with(R"("category":-1)"), choose},
      {"ticketCreate", ticket_with(R"("category":null)"), choose},
      {"ticketCreate", ticket_with(R"("category":"<absent>")"), choose},
  });
}

TEST(TicketCreate, LengthsCountUtf16UnitsOfTheTextAsSent) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units
  const std::string title_error = refused("title must be at most 160 characters");
  // The emoji rows sit on the limit: 80 of them make 160 units and pass, 81 make 162 and fail, 79
  // plus "ab" make 160 and 79 plus "abc" make 161. In the row with blanks, 1 + 159 + 1 gives 161,
  // which would pass if the title were trimmed first.
  check({
      {"ticketCreate", ticket_with(R"("title":")" + repeat("a", 160) + "\""), "ok"},
      {"ticketCreate", ticket_with(R"("title":")" + repeat("a", 161) + "\""), title_error},
      {"ticketCreate", ticket_with(R"("title":")" + repeat(emoji, 80) + "\""), "ok"},
      {"ticketCreate", ticket_with(R"("title":")" + repeat(emoji, 81) + "\""), title_error},
      {"ticketCreate", ticket_with(R"("title":")" + repeat(emoji, 79) + "ab\""), "ok"},
      {"ticketCreate", ticket_with(R"("title":")" + repeat(emoji, 79) + "abc\""), title_error},
      // A character of the Basic Multilingual Plane counts one, however many bytes it takes.
      {"ticketCreate", ticket_with(R"("title":")" + repeat("\xE6\x97\xA0", 160) + "\""), "ok"},
      // Surrounding blanks count: the text is measured as sent.
      {"ticketCreate", ticket_with(R"("title":" )" + repeat("a", 159) + " \""), title_error},
      {"ticketCreate", ticket_with(R"("description":")" + repeat("d", 5000) + "\""), "ok"},
      {"ticketCreate", ticket_with(R"("description":")" + repeat("d", 5001) + "\""),
       refused("description must be at most 5000 characters")},
      {"ticketCreate", ticket_with(R"("title":"  ")"), refused("Missing field: title")},
      {"ticketCreate", ticket_with(R"("description":"<absent>")"), refused("Missing field: description")},
  });
}

TEST(TicketCreate, CaptchaAndContactRules) {
  const std::string digits = refused("Enter the digits shown in the image");
  // The captcha code needs at least one ASCII digit and nothing else, with no fixed length; the
  // number 1234 is not text and so counts as missing. The contact members are optional: null,
  // absent and empty pass, but another type is refused, and contactEmail is checked before
  // contactName.
  check({
      {"ticketCreate", ticket_with(R"("captchaId":"<absent>")"), refused("Missing field: captchaId")},
      {"ticketCreate", ticket_with(R"("captchaCode":"<absent>")"), refused("Missing field: captchaCode")},
      {"ticketCreate", ticket_with(R"("captchaCode":"12a4")"), digits},
      {"ticketCreate", ticket_with(R"("captchaCode":" 1234")"), digits},
      {"ticketCreate", ticket_with(R"("captchaCode":"１")"), digits},
      {"ticketCreate", ticket_with(R"("captchaCode":"1")"), "ok"},
      {"ticketCreate", ticket_with(R"("captchaCode":"12345678901234567890")"), "ok"},
      {"ticketCreate", ticket_with(R"("captchaCode":1234)"), refused("Missing field: captchaCode")},
      {"ticketCreate", ticket_with(R"("contactEmail":"")"), "ok"},
      {"ticketCreate", ticket_with(R"("contactEmail":null,"contactName":"N")"), "ok"},
      {"ticketCreate", ticket_with(R"("contactEmail":5)"), refused("Invalid contactEmail")},
      {"ticketCreate", ticket_with(R"("contactName":false)"), refused("Invalid contactName")},
      {"ticketCreate", ticket_with(R"("contactEmail":[],"contactName":{})"), refused("Invalid contactEmail")},
  });
}

TEST(TicketReply, TheCaptchaIsCheckedOnlyWhenOneOfItsMembersHasAValue) {
  // Left without its braces so that each row can append captcha members before closing the object.
  const std::string base = R"("ticketNo":"T-1","contentMarkdown":"**hi**")";
  // Null counts as no value, so two null captcha members skip the check. Once either has a value
  // both are required, and the error names the one that is missing.
  check({
      {"ticketReply", "{" + base + "}", "ok"},
      {"ticketReply", "{" + base + R"(,"captchaId":null,"captchaCode":null})", "ok"},
      {"ticketReply", "{" + base + R"(,"captchaId":"c"})", refused("Missing field: captchaCode")},
      {"ticketReply", "{" + base + R"(,"captchaCode":"12"})", refused("Missing field: captchaId")},
      {"ticketReply", "{" + base + R"(,"captchaId":"c","captchaCode":"1x"})",
       refused("Enter the digits shown in the image")},
      {"ticketReply", "{" + base + R"(,"captchaId":"c","captchaCode":"12"})", "ok"},
      {"ticketReply", R"({"ticketNo":"T-1","contentMarkdown":")" + repeat("m", 5001) + "\"}",
       refused("contentMarkdown must be at most 5000 characters")},
      {"ticketReply", R"({"contentMarkdown":"m"})", refused("Missing field: ticketNo")},
      {"ticketReply", R"({"ticketNo":"T-1"})", refused("Missing field: contentMarkdown")},
  });
}

TEST(TicketPage, FilterRulesAndNoPaginationRuleOfItsOwn) {
  // Page members only have to be integers that fit a signed 64-bit type, with no lower or upper
  // limit beyond that: 9223372036854775807 passes and one more is refused. Zero, negative and null
  // values pass too. 1e1 equals 10 but parses as floating point, so it fails.
  check({
      {"ticketPage", R"({"pageNo":0,"pageSize":1000})", "ok"},
      {"ticketPage", R"({"pageNo":-5})", "ok"},
      {"ticketPage", R"({"pageNo":9223372036854775807,"pageSize":-9223372036854775808})", "ok"},
      {"ticketPage", R"({"pageNo":9223372036854775808})", refused("Invalid pagination")},
      {"ticketPage", R"({"pageNo":null,"pageSize":null,"status":null,"category":null})", "ok"},
      {"ticketPage", R"({"pageNo":1.5})", refused("Invalid pagination")},
      {"ticketPage", R"({"pageSize":"1"})", refused("Invalid pagination")},
      {"ticketPage", R"({"pageSize":1e1})", refused("Invalid pagination")},
      {"ticketPage", R"({"category":"2"})", refused("Invalid ticket category")},
      {"ticketPage", R"({"category":7})", refused("Invalid ticket category")},
      {"ticketPage", R"({"category":2,"status":"replied"})", "ok"},
      {"ticketPage", R"({"status":"Open"})", refused("Invalid ticket status")},
      {"ticketPage", R"({"status":1})", refused("Invalid ticket status")},
      // In order: status before category before the page members.
      {"ticketPage", R"({"status":"x","category":0,"pageNo":0.5})", refused("Invalid ticket status")},
      {"ticketPage", R"({"category":0,"pageNo":0.5})", refused("Invalid ticket category")},
  });
}

TEST(Pagination, EveryOtherOperationAppliesItNullIncluded) {
  const std::string bad = refused("Invalid pagination");
  // Here pageNo must be an integer of at least 1 and pageSize one from 1 to 100. An explicit null
  // is refused although leaving the member out is fine. Unlike ticketPage, pageNo may reach
  // 18446744073709551615, the unsigned 64-bit maximum; one more no longer fits an integer and
  // fails.
  check({
      {"keys", R"({"pageNo":0})", bad},
      {"keys", R"({"pageNo":null})", bad},
      {"keys", R"({"pageSize":null})", bad},
      {"keys", R"({"pageSize":101})", bad},
      {"keys", R"({"pageSize":0})", bad},
      {"keys", R"({"pageNo":1.0})", bad},
      {"keys", R"({"pageNo":1e2})", bad},
      {"keys", R"({"pageNo":"1"})", bad},
      {"keys", R"({"pageNo":-1})", bad},
      {"keys", R"({"pageNo":18446744073709551616})", bad},
      {"keys", R"({"pageSize":100})", "ok"},
      {"keys", R"({"pageSize":1,"pageNo":18446744073709551615})", "ok"},
      {"modelUsage", R"({"pageNo":2,"pageSize":50})", "ok"},
      // Neither forwards them, and still the rule applies.
      {"login", R"({"email":"a@b.c","password":"pw","pageSize":0})", bad},
      {"createKey", R"({"keyName":"k","pageNo":0})", bad},
      {"balance", R"({"pageSize":101})", bad},
      {"logout", R"({"pageNo":null})", bad},
      // The operation's own checks come first.
      {"login", R"({"pageSize":0})", refused("Missing field: email")},
  });
}

TEST(Wallet, TheSceneRuleComesAfterThePaginationRule) {
  const std::string bad = refused("Invalid wallet scene");
  // Only string scenes are judged, so the number 5 and null pass while the empty string is
  // refused. In the row with both faults the pagination error is the one reported.
  check({
      {"wallet", R"({"scene":"pool"})", "ok"},
      {"wallet", R"({"scene":"platform"})", "ok"},
      {"wallet", R"({"scene":"Pool"})", bad},
      {"wallet", R"({"scene":""})", bad},
      {"wallet", R"({"scene":5})", "ok"},
      {"wallet", R"({"scene":null})", "ok"},
      {"wallet", R"({})", "ok"},
      {"wallet", R"({"scene":"x","pageNo":0})", refused("Invalid pagination")},
      {"keys", R"({"scene":"x"})", "ok"},  // only wallet reads the scene
  });
}

TEST(TicketStatus, ExactWordsOnly) {
  for (const char* word : {"open", "closed", "replied", "processing"}) EXPECT_TRUE(is_ticket_status(Json(word)));
  // The array row shows that a container holding a valid word is not taken for the word itself.
  for (const Json& other : {Json("Open"), Json(" open"), Json(""), Json(nullptr), Json(1), Json::array({"open"})}) {
    EXPECT_FALSE(is_ticket_status(other)) << other.dump();
  }
}

TEST(OperationsWithoutRules, PassAnyPayload) {
  // These operations have no member checks of their own, so values that would fail for ticketPage
  // or login pass here. Neither payload has page members, because the pagination rule still
  // applies to these operations. wallet is left out since its scene is checked.
  for (const char* operation :
       {"logout", "profile", "balance", "keys", "usageSummary", "usageTrend", "modelUsage", "consumption",
        "ticketConfig", "ticketCaptcha", "codexModels", "publicModels", "models", "keyBalance"}) {
    EXPECT_EQ(outcome(operation, R"({"status":"anything","category":0,"email":5})"), "ok") << operation;
    EXPECT_EQ(outcome(operation, "[1,2]"), "ok") << operation;
  }
}

}  // namespace
}  // namespace tavro::gateway
