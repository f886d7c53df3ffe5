/*
 * Feeds JSON text to check_response_contract and mostly compares the plain verdict, so a table row
 * reads as operation, data and expected result. The contract tables keep valid samples as strings,
 * and many refused rows are such a sample with one member swapped or removed, which leaves that
 * member as the reason for the refusal. The value predicates for text, unsigned integers and
 * numbers are tested separately before the tables. The last two tests walk operation_table()
 * instead of a fixed list, so a row added there is checked against an empty array, an empty object
 * and the fake gateway's default answer without a change here.
 */
#include "gateway/response_contracts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/fake_gateway.h"
#include "gateway/operation_table.h"

namespace tavro::gateway {
namespace {

// Data as it arrives: JSON text read by the JSON reader.
bool passes(const std::string& operation, const std::string& data) {
  // Going through the parser matters because the spelling decides how a number is held: 1 becomes
  // an unsigned integer and 1.0 a floating-point value. Malformed text throws here, so a typo in a
  // row cannot pass for a refused contract.
  return check_response_contract(operation, Json::parse(data)).ok();
}

// In a row `passes` is the expected verdict; the function of the same name computes the actual
// one.
struct Case {
  std::string operation;
  std::string data;
  bool passes;
};

void check(const std::vector<Case>& cases) {
  // EXPECT and not ASSERT: a failing row is reported with its operation and data, and the rows
  // after it still run.
  for (const auto& c : cases) EXPECT_EQ(passes(c.operation, c.data), c.passes) << c.operation << " " << c.data;
}

// Valid data of an operation with one member replaced ("<absent>" removes it);
// `pointer` names the object that holds the member.
std::string replaced(std::string data, const std::string& pointer, const std::string& name, const std::string& value) {
  // An empty pointer names the root object, and "/records/0" the first element of the records
  // array. The non-const operator[] creates a missing object member instead of failing, so a
  // misspelled pointer combined with a replacement value would add a new object and leave the
  // intended member as it was.
  Json parsed = Json::parse(data);
  Json& holder = parsed[Json::json_pointer(pointer)];
  // The marker is tested before parsing because it is not JSON. Every other value is JSON text, so
  // a string carries its own quotes, and "null" leaves the member present with a null value, which
  // is a different case from removing it.
  if (value == "<absent>")
    holder.erase(name);
  else
    holder[name] = Json::parse(value);
  // The text is parsed again by passes(), and the kind of a number survives that round trip: 10.0
  // is written back as 10.0, and 18446744073709551616, already held as floating point, is written
  // in exponent form and stays floating point.
  return parsed.dump();
}

// Serves in three positions: as an element of a page for keys, as a nested object for createKey,
// and as the whole data for updateKeyStatus.
const std::string kKeyRecord = R"({"apiKeyId":"k-1","keyName":"default","keyPrefix":"sk-t","status":"active"})";
const std::string kTicket =
    R"({"ticketNo":"T-1","title":"t","category":2,"status":"open","createdAt":"c","lastMessageAt":"l"})";
// Built from kTicket, so it has to stay below it: strings at namespace scope are initialized in
// the order they are defined in the file.
const std::string kTicketWithMessages = R"({"ticket":)" + kTicket +
                                        R"(,"description":"","attachments":[],"messages":[{"messageId":"m",)"
                                        R"("createdAt":"c","senderType":"admin","contentMarkdown":""}]})";

TEST(ValueTests, TextUnsignedAndNumber) {
  // Text needs at least one character that is not blank; blanks around it do no harm, not even the
  // wide U+3000.
  for (const char* text : {R"("a")", R"(" a ")", R"("\u3000x")"}) EXPECT_TRUE(is_text(Json::parse(text))) << text;
  // Blank is meant beyond ASCII: a no-break space, a line separator and a tab together still count
  // as nothing. An array holding a text is not a text.
  for (const char* other : {R"("")", R"("  ")", R"("\u00a0\u2028\t")", "1", "null", "[\"a\"]"}) {
    EXPECT_FALSE(is_text(Json::parse(other))) << other;
  }
  // The last value is 2^64 - 1, the greatest that an unsigned 64-bit integer holds.
  for (const char* number : {"0", "1", "18446744073709551615"}) EXPECT_TRUE(is_unsigned(Json::parse(number))) << number;
  // 2^64 no longer fits and is read as floating point, so it fails just as 1.0 and 1e2 do,
  // although all three are whole. The minus sign makes -0 a signed integer, and that is enough to
  // refuse it.
  for (const char* other : {"-0", "-1", "1.0", "1e2", "18446744073709551616", "\"1\"", "null", "true"}) {
    EXPECT_FALSE(is_unsigned(Json::parse(other))) << other;
  }
  // Strings may carry a sign, leading zeros, an exponent, and a point with digits on one side
  // only. A value too small for a double, such as 1e-400, still counts as a number;
  // 1.7976931348623157e308 is the greatest finite double and marks the upper end.
  for (const char* number : {"0", "-3", "12.5", "1e308", "-0.0", R"("12.5")", R"("-12.5")", R"("+1")", R"(".5")",
                             R"("5.")", R"("1e5")", R"("1E-5")", R"("1e+5")", R"("0001")", R"("1e-400")",
                             R"("1.7976931348623157e308")", R"("0.0000000000000000000001e-400")"}) {
    EXPECT_TRUE(is_number_value(Json::parse(number))) << number;
  }
  // The whole string must be the number, so blanks, a percent sign or a second point spoil it.
  // Range is judged by the value and not by the exponent: 289 alone is below 308, but the zeros in
  // front of it carry the value past the greatest double. A digit outside ASCII is no digit here.
  for (const char* other : {R"("12.5%")",    R"(" 12.5")",
                            R"("12.5 ")",    R"("")",
                            R"(".")",        R"("+")",
                            R"("1e")",       R"("1e+")",
                            R"("e5")",       R"("NaN")",
                            R"("nan")",      R"("inf")",
                            R"("Infinity")", R"("-inf")",
                            R"("0x10")",     R"("1,5")",
                            R"("1.2.3")",    R"("--1")",
                            R"("1e400")",    R"("-1e400")",
                            R"("1.8e308")",  R"("100000000000000000000e289")",
                            R"("١")",        "null",
                            "true",          "[1]"}) {
    EXPECT_FALSE(is_number_value(Json::parse(other))) << other;
  }
}

TEST(Contracts, SignInRows) {
  const std::string login =
      R"({"status":"email_verification_required","challenge":{"loginChallengeToken":"c","email":"e","expiresInSeconds":1}})";
  // The two durations have different lower bounds: an expiry of 0 is refused below, while a resend
  // wait of 0 is valid and -1 is not.
  const std::string send_code = R"({"email":"e","scene":"login","expiresInSeconds":600,"resendAfterSeconds":0})";
  const std::string verify = R"({"status":"authenticated","session":{"token":"t","user":{"userId":"u","email":"e"}}})";
  // A login that claims to be authenticated is refused, since the accepted sample leads to a
  // challenge. Fixed words are compared with their case, so the scene "Login" fails. For logout
  // the data must be null itself, not an empty object or false. Additional members do no harm, as
  // the profile row with "more" shows, but an identifier sent as the number 7 is not text.
  check({
      {"login", login, true},
      {"login", replaced(login, "", "status", R"("authenticated")"), false},
      {"login", replaced(login, "/challenge", "expiresInSeconds", "0"), false},
      {"login", replaced(login, "/challenge", "loginChallengeToken", R"(" ")"), false},
      {"login", replaced(login, "", "challenge", "null"), false},
      {"sendCode", send_code, true},
      {"sendCode", replaced(send_code, "", "expiresInSeconds", "0"), false},
      {"sendCode", replaced(send_code, "", "resendAfterSeconds", "-1"), false},
      {"sendCode", replaced(send_code, "", "scene", R"("Login")"), false},
      {"verifyCode", verify, true},
      {"verifyCode", replaced(verify, "/session", "token", R"("   ")"), false},
      {"verifyCode", replaced(verify, "/session", "token", "<absent>"), false},
      {"verifyCode", replaced(verify, "/session/user", "email", "<absent>"), false},
      {"verifyCode", replaced(verify, "/session/user", "userId", "7"), false},
      {"verifyCode", replaced(verify, "", "session", "[]"), false},
      {"logout", "null", true},
      {"logout", "{}", false},
      {"logout", "false", false},
      {"profile", R"({"userId":"u","email":"e","more":1})", true},
      {"profile", R"({"userId":"u"})", false},
  });
}

TEST(Contracts, AccountRows) {
  // Amounts may be JSON numbers or numeric strings, and may be negative, so 1, 0.5 and "-2" stand
  // side by side in one valid sample.
  const std::string balance =
      R"({"totalBalance":"100.00","availableBalanceAmount":1,"todayCostAmount":0.5,"monthCostAmount":"-2","usagePercent":"12.5"})";
  const std::string wallet =
      R"({"scene":"platform","availableAmount":1,"totalBalance":"2","paidAmount":3,"generalFreeAmount":"4e1","poolFreeAmount":0})";
  // Counts are stricter than amounts: requestCount 1.0 is refused, while successRate takes both 1
  // and "0.5". A list is checked element by element, so one record with a missing member or an
  // empty status fails the whole answer. The trend is a bare array, and wrapping it in an object
  // with items is refused.
  check({
      {"balance", balance, true},
      {"balance", replaced(balance, "", "usagePercent", R"("12.5%")"), false},
      {"balance", replaced(balance, "", "usagePercent", R"(" 12.5")"), false},
      {"balance", replaced(balance, "", "usagePercent", R"("NaN")"), false},
      {"balance", replaced(balance, "", "usagePercent", R"("1e999")"), false},
      {"balance", replaced(balance, "", "usagePercent", "null"), false},
      {"balance", replaced(balance, "", "todayCostAmount", "<absent>"), false},
      {"wallet", wallet, true},
      {"wallet", replaced(wallet, "", "scene", R"("Pool")"), false},
      {"wallet", replaced(wallet, "", "poolFreeAmount", "true"), false},
      {"usageSummary", R"({"requestCount":0,"usedTokens":5,"successRate":"0.5"})", true},
      {"usageSummary", R"({"requestCount":1.0,"usedTokens":5,"successRate":1})", false},
      {"usageTrend", "[]", true},
      {"usageTrend", R"([{"date":"d","tokens":1,"costAmount":"0.1","requestCount":2,"models":[]}])", true},
      {"usageTrend", R"([{"date":"d","tokens":1,"costAmount":"0.1","requestCount":2}])", false},
      {"usageTrend", R"({"items":[]})", false},
      {"modelUsage",
       R"({"pageNo":1,"pageSize":1,"total":1,"records":[{"modelCode":"m","requestCount":1,"usedTokens":1,"costAmount":1,"successRate":"1"}]})",
       true},
      {"modelUsage", R"({"pageNo":1,"pageSize":1,"total":1,"records":[{"modelCode":"m"}]})", false},
      {"consumption",
       R"({"pageNo":1,"pageSize":1,"total":1,"records":[{"recordId":"r","requestId":"q","modelCode":"m","tokenCount":0,"costAmount":"0","status":"s","occurredAt":"o"}]})",
       true},
      {"consumption",
       R"({"pageNo":1,"pageSize":1,"total":1,"records":[{"recordId":"r","requestId":"q","modelCode":"m","tokenCount":0,"costAmount":"0","status":"","occurredAt":"o"}]})",
       false},
      {"recordDetails", R"({"billingDetailStatus":"LEGACY_SUMMARY","items":[]})", true},
      {"recordDetails", R"({"billingDetailStatus":"available","items":[]})", false},
      {"recordDetails", R"({"billingDetailStatus":"AVAILABLE","items":{}})", false},
  });
}

TEST(Contracts, KeyRows) {
  const std::string page = R"({"pageNo":1,"pageSize":20,"total":1,"records":[)" + kKeyRecord + "]}";
  // The three bad totals are a floating-point value, a negative one and one past 64 bits. For
  // deleteKey either boolean satisfies the contract, so false is a well-formed answer, while null
  // and the string "true" are not. The revision has to be an unsigned number; unlike an amount it
  // may not be quoted.
  check({
      {"keys", R"({"pageNo":1,"pageSize":20,"total":0,"records":[]})", true},
      {"keys", page, true},
      {"keys", replaced(page, "", "total", "10.0"), false},
      {"keys", replaced(page, "", "total", "-1"), false},
      {"keys", replaced(page, "", "total", "18446744073709551616"), false},
      {"keys", replaced(page, "/records/0", "status", R"("Active")"), false},
      {"keys", replaced(page, "/records/0", "keyPrefix", R"("")"), false},
      {"keys", replaced(page, "", "records", "{}"), false},
      {"createKey", R"({"apiKey":)" + kKeyRecord + R"(,"plainApiKey":"sk-1"})", true},
      {"createKey", R"({"apiKey":)" + kKeyRecord + R"(,"plainApiKey":""})", false},
      {"deleteKey", "false", true},
      {"deleteKey", "true", true},
      {"deleteKey", "null", false},
      {"deleteKey", R"("true")", false},
      {"updateKeyStatus", replaced(kKeyRecord, "", "status", R"("disabled")"), true},
      {"updateKeyStatus", replaced(kKeyRecord, "", "status", R"("deleted")"), false},
      {"keyGroups", R"({"modelGroupRevision":0,"brands":[]})", true},
      {"keyGroups", R"({"modelGroupRevision":"1","brands":[]})", false},
  });
}

TEST(Contracts, TicketRows) {
  const std::string page = R"({"pageNo":1,"pageSize":20,"total":1,"records":[)" + kTicket + "]}";
  // Category codes run from 1 to 6: both ends pass, 0 and 7 fail. The captcha image needs the PNG
  // prefix and at least something after it. Detail, create and reply accept the same sample, in
  // which description and contentMarkdown are empty strings; empty is allowed there, null is not.
  check({
      {"ticketConfig", R"({"categories":[{"code":1,"labelEn":"A"},{"code":6,"labelEn":"B"}]})", true},
      {"ticketConfig", R"({"categories":[]})", true},
      {"ticketConfig", R"({"categories":[{"code":0,"labelEn":"A"}]})", false},
      {"ticketConfig", R"({"categories":[{"code":7,"labelEn":"A"}]})", false},
      {"ticketConfig", R"({"categories":[{"code":1}]})", false},
      {"ticketConfig", R"({})", false},
      {"ticketCaptcha", R"({"captchaId":"c","imageBase64":"data:image/png;base64,AA=="})", true},
      {"ticketCaptcha", R"({"captchaId":"c","imageBase64":"data:image/png;base64,"})", false},
      {"ticketCaptcha", R"({"captchaId":"c","imageBase64":"data:image/jpeg;base64,AA=="})", false},
      {"ticketCaptcha", R"({"captchaId":"c","imageBase64":"AA=="})", false},
      {"ticketCaptcha", R"({"captchaId":"","imageBase64":"data:image/png;base64,AA=="})", false},
      {"ticketPage", page, true},
      {"ticketPage", replaced(page, "/records/0", "status", R"("Open")"), false},
      {"ticketPage", replaced(page, "/records/0", "category", "0"), false},
      {"ticketPage", replaced(page, "/records/0", "lastMessageAt", "null"), false},
      {"ticketDetail", kTicketWithMessages, true},
      {"ticketCreate", kTicketWithMessages, true},
      {"ticketReply", kTicketWithMessages, true},
      {"ticketDetail", replaced(kTicketWithMessages, "/messages/0", "senderType", R"("bot")"), false},
      {"ticketDetail", replaced(kTicketWithMessages, "/messages/0", "contentMarkdown", "null"), false},
      {"ticketCreate", replaced(kTicketWithMessages, "", "attachments", "<absent>"), false},
      {"ticketReply", replaced(kTicketWithMessages, "/ticket", "status", R"("done")"), false},
  });
}

TEST(Contracts, ModelRows) {
  // An empty list satisfies the list contracts, but each element present must be complete: a model
  // without modelName fails. In the models answer the id has to be a string, so 42 and null are
  // refused, and the word "list" is compared with its case.
  check({
      {"codexModels", "[]", true},
      {"codexModels", R"([{"modelId":"a","modelCode":"b","modelName":"c","extra":1}])", true},
      {"codexModels", R"({"models":[]})", false},
      {"publicModels", R"([{"modelId":"a","modelCode":"b"}])", false},
      {"models", R"({"object":"list","data":[]})", true},
      {"models", R"({"object":"list","data":[{"id":"gpt-5","owned_by":"x"}]})", true},
      {"models", R"({"object":"list","data":[{"id":42}]})", false},
      {"models", R"({"object":"list","data":[{"id":null}]})", false},
      {"models", R"({"object":"list"})", false},
      {"models", R"({"object":"List","data":[]})", false},
      {"keyBalance", R"({"balance":"1.5","currency":"USD"})", true},
      {"keyBalance", R"({"balance":"1.5 USD","currency":"USD"})", false},
      {"keyBalance", R"({"balance":1,"currency":" "})", false},
  });
}

TEST(Contracts, AnUnknownNameFailsAndEveryRowOfTheTableHasAContract) {
  // The data would satisfy profile, so the refusal can come from nothing but the capital letter in
  // the name. The text is compared whole to fix code, message and the null status.
  EXPECT_EQ(check_response_contract("Profile", Json::parse(R"({"userId":"u","email":"e"})")).error().to_text(),
            R"({"code":"contract_error","message":"Unexpected Tavro response fields","status":null})");
  for (const auto& spec : operation_table()) {
    // Only the rows whose data is a list take an empty array; every row names a member or a value.
    const bool empty_array_passes =
        spec.name == "usageTrend" || spec.name == "codexModels" || spec.name == "publicModels";
    EXPECT_EQ(passes(spec.name, "[]"), empty_array_passes) << spec.name;
    // No row may accept an empty object, so an operation whose contract accepts any data shows up
    // here.
    EXPECT_FALSE(passes(spec.name, "{}")) << spec.name;
  }
}

TEST(Contracts, TheFakeGatewaysDefaultAnswersSatisfyEveryContract) {
  for (const auto& spec : operation_table()) {
    const std::string method = spec.method == platform::HttpMethod::Get ? "GET" : "POST";
    const auto answer = testing::FakeGateway::default_answer(method, spec.path);
    const Json body = Json::parse(answer.body);
    // Operations that use the model key answer with the bare body, the others wrap their data in
    // an envelope. at() throws when the envelope lacks the member, so a wrong default answer
    // cannot slip through as null.
    const Json data = spec.auth == AuthMode::ModelKey ? body : body.at("data");
    EXPECT_TRUE(check_response_contract(spec.name, data).ok()) << spec.name << ": " << data.dump();
  }
}

}  // namespace
}  // namespace tavro::gateway
