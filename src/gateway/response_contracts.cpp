/*
 * Decides whether the data of an operation has the shape its callers rely on. The check looks the
 * operation up in a constant table of predicates and runs the one it finds; each predicate is put
 * together from small tests of single members, shared record shapes and a list walker. The tests
 * only read the data and answer yes or no, so a failure does not tell which member was wrong. They
 * lean on find_member, which yields null for a missing member or a non-object, and turn that null
 * into a plain failure.
 */
#include "gateway/response_contracts.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <system_error>

#include "core/unicode.h"
#include "gateway/json_member.h"
#include "gateway/payload_validation.h"

namespace tavro::gateway {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes a pointer so that the result of find_member can go in directly; null counts as not a
// string. The other tests on pointers follow the same rule.
bool is_string(const Json* value) { return value != nullptr && value->is_string(); }

// Compares whole strings, case included: "Active" does not match "active".
bool is_one_of(const Json* value, std::initializer_list<std::string_view> words) {
  if (!is_string(value)) return false;
  const auto& text = value->get_ref<const std::string&>();
  for (auto word : words) {
    if (text == word) return true;
  }
  return false;
}

bool is_array(const Json* value) { return value != nullptr && value->is_array(); }

// An empty array passes, since no item fails; a missing member or a value of another kind does
// not. The walk stops at the first failing item.
bool every_item(const Json* value, const ValueTest& test) {
  if (!is_array(value)) return false;
  for (const auto& item : *value) {
    if (!test(item)) return false;
  }
  return true;
}

// A member holding JSON null is handed to the test like any other value, so the test decides about
// it.
bool member_is(const Json& value, std::string_view name, bool (*test)(const Json&)) {
  const Json* member = find_member(value, name);
  return member != nullptr && test(*member);
}

// The type test comes before the read, so a negative or fractional number fails instead of being
// converted.
bool member_is_unsigned_at_least_1(const Json& value, std::string_view name) {
  const Json* member = find_member(value, name);
  return member != nullptr && is_unsigned(*member) && member->get<std::uint64_t>() >= 1;
}

// The same range as the payload's category rule, but the value must be held as an unsigned
// integer.
bool is_unsigned_1_to_6(const Json& value) {
  if (!is_unsigned(value)) return false;
  const auto number = value.get<std::uint64_t>();
  return number >= 1 && number <= 6;
}

// The members may mix JSON numbers and numeric strings: 12.5 and "12.5" both count.
bool all_numbers(const Json& value, std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    if (!member_is(value, name, &is_number_value)) return false;
  }
  return true;
}

bool all_texts(const Json& value, std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    if (!has_text_field(value, name)) return false;
  }
  return true;
}

bool all_unsigned(const Json& value, std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    if (!member_is(value, name, &is_unsigned)) return false;
  }
  return true;
}

// The decimal order of magnitude of a number text of the checked grammar whose
// digits are not all zero: the power of ten of its first significant digit.
// Only its sign matters (an out-of-range value is an overflow exactly when it
// is at least 1), so the exponent saturates instead of overflowing.
bool is_at_least_one(std::string_view text) {
  // Characters are read without a bounds test in places, which is valid only because the grammar
  // guarantees a digit after the sign and after the exponent mark. Call this after the grammar
  // check and not before.
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  std::int64_t order = -1;
  std::int64_t integer_digits = 0;
  bool seen_significant = false;
  // Leading zeros do not count as magnitude: "00123" has three significant integer digits and thus
  // order 2.
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (text[i] != '0') seen_significant = true;
    if (seen_significant) ++integer_digits;
  }
  if (seen_significant) {
    order = integer_digits - 1;
  } else if (i < text.size() && text[i] == '.') {
    // With no significant integer digit, the zeros behind the point set the order: "0.004" has two
    // of them, so its order is -3, matching 4 times ten to the power of -3.
    std::int64_t zeros = 0;
    for (++i; i < text.size() && text[i] == '0'; ++i) ++zeros;
    order = -(zeros + 1);
  }
  while (i < text.size() && text[i] != 'e' && text[i] != 'E') ++i;
  std::int64_t exponent = 0;
  if (i < text.size()) {
    ++i;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    for (; i < text.size(); ++i) {
      // Once the exponent reaches 2^40, further digits are dropped. The largest value it can reach
      // is about 1.1 * 10^13, far inside 64 bits, and its sign still settles the result for texts
      // of ordinary length.
      if (exponent < (std::int64_t{1} << 40)) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // "0.001e400" gives -3 + 400 = 397 and thus true; "1e-400" gives 0 - 400 and thus false.
  return order + exponent >= 0;
}

using Contract = bool (*)(const Json&);

bool is_model_entry(const Json& value) { return all_texts(value, {"modelId", "modelCode", "modelName"}); }

// The content has to be a string but may be empty, while the identifier and the time must not be
// blank.
bool is_message(const Json& value) {
  return all_texts(value, {"messageId", "createdAt"}) &&
         is_one_of(find_member(value, "senderType"), {"system", "admin", "user"}) &&
         is_string(find_member(value, "contentMarkdown"));
}

// Shared by the ticket detail, create and reply rows. The description may be empty and the
// attachments are not looked into, but one malformed message fails the whole ticket. The null test
// must stand before the ticket is dereferenced.
bool is_ticket_with_messages(const Json& value) {
  const Json* ticket = find_member(value, "ticket");
  return ticket != nullptr && is_ticket_record(*ticket) && is_string(find_member(value, "description")) &&
         is_array(find_member(value, "attachments")) && every_item(find_member(value, "messages"), &is_message);
}

// The models member must be an array; its items are not examined.
bool is_trend_item(const Json& value) {
  return has_text_field(value, "date") && all_unsigned(value, {"tokens", "requestCount"}) &&
         all_numbers(value, {"costAmount"}) && is_array(find_member(value, "models"));
}

bool is_ticket_category(const Json& value) {
  return member_is(value, "code", &is_unsigned_1_to_6) && has_text_field(value, "labelEn");
}

// Asks for at least one character behind the prefix. What follows is not decoded, so this does not
// prove that the image can be shown.
bool is_captcha_image(const Json* value) {
  constexpr std::string_view kPrefix = "data:image/png;base64,";
  if (!is_string(value)) return false;
  const std::string& text = value->get_ref<const std::string&>();
  return text.size() > kPrefix.size() && text.starts_with(kPrefix);
}

bool is_listed_model(const Json& value) { return has_text_field(value, "id"); }

// The one accepted outcome is a pending email verification, so data with any other status fails
// even when a challenge is present.
bool login_contract(const Json& data) {
  const Json* challenge = find_member(data, "challenge");
  return is_one_of(find_member(data, "status"), {"email_verification_required"}) && challenge != nullptr &&
         is_login_challenge(*challenge);
}

// A lifetime of 0 seconds fails, while a resend delay of 0 passes and means no wait.
bool send_code_contract(const Json& data) {
  return has_text_field(data, "email") && is_one_of(find_member(data, "scene"), {"login"}) &&
         member_is_unsigned_at_least_1(data, "expiresInSeconds") && member_is(data, "resendAfterSeconds", &is_unsigned);
}

bool verify_code_contract(const Json& data) {
  const Json* session = find_member(data, "session");
  // The null test on the session must come before the lines below dereference it. A session that
  // is no object needs no test of its own, as its members are then simply not found.
  if (!is_one_of(find_member(data, "status"), {"authenticated"}) || session == nullptr) return false;
  const Json* user = find_member(*session, "user");
  return has_text_field(*session, "token") && user != nullptr && is_session_user(*user);
}

// Success carries JSON null; an empty object fails.
bool logout_contract(const Json& data) { return data.is_null(); }

bool profile_contract(const Json& data) { return all_texts(data, {"userId", "email"}); }

bool balance_contract(const Json& data) {
  return all_numbers(data,
                     {"totalBalance", "availableBalanceAmount", "todayCostAmount", "monthCostAmount", "usagePercent"});
}

bool wallet_contract(const Json& data) {
  return is_one_of(find_member(data, "scene"), {"pool", "platform"}) &&
         all_numbers(data, {"availableAmount", "totalBalance", "paidAmount", "generalFreeAmount", "poolFreeAmount"});
}

bool keys_contract(const Json& data) { return is_page_of(data, &is_key_record); }

// The record and the plain key are separate members, and both are needed: the record holds just a
// prefix of the key among its required members.
bool create_key_contract(const Json& data) {
  const Json* key = find_member(data, "apiKey");
  return key != nullptr && is_key_record(*key) && has_text_field(data, "plainApiKey");
}

// The kind alone is tested, so false passes as well and its meaning is left to the caller.
bool delete_key_contract(const Json& data) { return data.is_boolean(); }

bool key_groups_contract(const Json& data) {
  return member_is(data, "modelGroupRevision", &is_unsigned) && is_array(find_member(data, "brands"));
}

bool usage_summary_contract(const Json& data) {
  return all_unsigned(data, {"requestCount", "usedTokens"}) && all_numbers(data, {"successRate"});
}

// The data itself is the array here, with no page object around it.
bool usage_trend_contract(const Json& data) { return data.is_array() && every_item(&data, &is_trend_item); }

bool model_usage_contract(const Json& data) { return is_page_of(data, &is_model_usage_record); }

bool consumption_contract(const Json& data) { return is_page_of(data, &is_consumption_record); }

// The items must be an array whatever the status says, so even "NOT_CHARGED" needs one, possibly
// empty.
bool record_details_contract(const Json& data) {
  return is_one_of(find_member(data, "billingDetailStatus"),
                   {"AVAILABLE", "NOT_CHARGED", "LEGACY_SUMMARY", "MISSING_ABNORMAL"}) &&
         is_array(find_member(data, "items"));
}

bool ticket_config_contract(const Json& data) {
  return every_item(find_member(data, "categories"), &is_ticket_category);
}

bool ticket_captcha_contract(const Json& data) {
  return has_text_field(data, "captchaId") && is_captcha_image(find_member(data, "imageBase64"));
}

bool ticket_page_contract(const Json& data) { return is_page_of(data, &is_ticket_record); }

// Serves both codexModels and publicModels, whose data is a bare array of entries.
bool model_entries_contract(const Json& data) { return every_item(&data, &is_model_entry); }

// A different shape from the model entries above: an object with "object" set to "list" and the
// array under "data", where an entry needs just an "id".
bool models_contract(const Json& data) {
  return is_one_of(find_member(data, "object"), {"list"}) && every_item(find_member(data, "data"), &is_listed_model);
}

bool key_balance_contract(const Json& data) {
  return all_numbers(data, {"balance"}) && has_text_field(data, "currency");
}

// The transparent comparator lets find take a string_view without building a string first. The
// names must match the operation table byte for byte, and both lists have to be kept in step.
const std::map<std::string, Contract, std::less<>>& contracts() {
  static const std::map<std::string, Contract, std::less<>> table = {
      {"login", &login_contract},
      {"sendCode", &send_code_contract},
      {"verifyCode", &verify_code_contract},
      {"logout", &logout_contract},
      {"profile", &profile_contract},
      {"balance", &balance_contract},
      {"wallet", &wallet_contract},
      {"keys", &keys_contract},
      {"createKey", &create_key_contract},
      {"deleteKey", &delete_key_contract},
      {"updateKeyStatus", &is_key_record},
      {"keyGroups", &key_groups_contract},
      {"usageSummary", &usage_summary_contract},
      {"usageTrend", &usage_trend_contract},
      {"modelUsage", &model_usage_contract},
      {"consumption", &consumption_contract},
      {"recordDetails", &record_details_contract},
      {"ticketConfig", &ticket_config_contract},
      {"ticketCaptcha", &ticket_captcha_contract},
      {"ticketPage", &ticket_page_contract},
      {"ticketDetail", &is_ticket_with_messages},
      {"ticketCreate", &is_ticket_with_messages},
      {"ticketReply", &is_ticket_with_messages},
      {"codexModels", &model_entries_contract},
      {"publicModels", &model_entries_contract},
      {"models", &models_contract},
      {"keyBalance", &key_balance_contract},
  };
  return table;
}

}  // namespace

// The type test guards the read as a string, so this is valid on a value of any kind.
bool is_text(const Json& value) { return value.is_string() && !unicode::is_blank(value.get_ref<const std::string&>()); }

// Goes by how the number is stored: a value held as a signed integer fails even when it is not
// negative, and so does 1.0.
bool is_unsigned(const Json& value) { return value.is_number_unsigned(); }

// Scans the grammar by hand before parsing, because from_chars would also take words such as "inf"
// and "nan". Digits may stand on either side of the point: ".5", "5." and "+1e3" pass, while "",
// ".", "1e" and " 1" fail.
bool is_decimal_number_text(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i) ++digits;
  }
  // Counts the digits before and after the point together, so one digit on either side is enough
  // and a lone sign or point is refused.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  // Leftover characters mean trailing text, such as the unit in "12px" or a closing blank.
  if (i != text.size()) return false;

  // The grammar holds; the value must also be finite in 64-bit floating point.
  const std::string_view unsigned_text = text.front() == '+' ? text.substr(1) : text;
  double parsed = 0;
  // from_chars reads a minus but refuses a leading plus, hence the view without it. It also
  // ignores the locale, so the decimal separator is a point on every system.
  const auto [end, error] = std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), parsed);
  if (end != unsigned_text.data() + unsigned_text.size()) return false;
  // The same error code covers both ends of the range, so the magnitude has to tell them apart:
  // "1e400" is refused and "1e-400" accepted. Zero is within range, so the helper's condition of a
  // non-zero digit holds here.
  if (error == std::errc::result_out_of_range) return !is_at_least_one(text);  // an underflow rounds to zero
  return error == std::errc();
}

bool is_number_value(const Json& value) {
  if (value.is_number()) return true;
  return value.is_string() && is_decimal_number_text(value.get_ref<const std::string&>());
}

bool has_text_field(const Json& value, std::string_view name) {
  const Json* member = find_member(value, name);
  return member != nullptr && is_text(*member);
}

// Also used directly as the contract of updateKeyStatus, so a change here affects that operation,
// the key list and key creation.
bool is_key_record(const Json& value) {
  return all_texts(value, {"apiKeyId", "keyName", "keyPrefix"}) &&
         is_one_of(find_member(value, "status"), {"active", "disabled"});
}

// The counters are checked for kind alone and not against the records: a total of 0 with an empty
// array passes, and so does a total of 50 with three records.
bool is_page_of(const Json& value, const ValueTest& record) {
  return all_unsigned(value, {"pageNo", "pageSize", "total"}) && every_item(find_member(value, "records"), record);
}

// The times need to be non-blank text and are not parsed as dates. The status words come from the
// same test as the ticket list's filter, so a new status is added in one place for both.
bool is_ticket_record(const Json& value) {
  const Json* status = find_member(value, "status");
  return all_texts(value, {"ticketNo", "title", "createdAt", "lastMessageAt"}) &&
         member_is(value, "category", &is_unsigned_1_to_6) && status != nullptr && is_ticket_status(*status);
}

bool is_login_challenge(const Json& value) {
  return all_texts(value, {"loginChallengeToken", "email"}) && member_is_unsigned_at_least_1(value, "expiresInSeconds");
}

bool is_session_user(const Json& value) { return all_texts(value, {"userId", "email"}); }

bool is_model_usage_record(const Json& value) {
  return has_text_field(value, "modelCode") && all_unsigned(value, {"requestCount", "usedTokens"}) &&
         all_numbers(value, {"costAmount", "successRate"});
}

// The status may be any non-blank text here, unlike the fixed words of key and ticket records.
bool is_consumption_record(const Json& value) {
  return all_texts(value, {"recordId", "requestId", "modelCode", "status", "occurredAt"}) &&
         all_unsigned(value, {"tokenCount"}) && all_numbers(value, {"costAmount"});
}

Result<void, GatewayError> check_response_contract(std::string_view operation, const Json& data) {
  const auto& table = contracts();
  const auto row = table.find(operation);
  // The test for a missing row must come first, since the end iterator cannot be dereferenced. An
  // unknown operation therefore ends in the same error as malformed data.
  if (row == table.end() || !row->second(data)) {
    return fail(gateway_error("contract_error", "Unexpected Tavro response fields"));
  }
  return {};
}

}  // namespace tavro::gateway
