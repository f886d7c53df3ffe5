/*
 * Refuses a payload at the first rule it breaks. The ticket list has a lenient rule set of its
 * own; the other operations go through the checks chosen by their name, then the shared pagination
 * rule, and the wallet through its scene rule last. A failing step hands its error straight back,
 * so the order of the checks decides which message comes out when several members are wrong.
 */
#include "gateway/payload_validation.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "core/unicode.h"
#include "gateway/json_member.h"

namespace tavro::gateway {
namespace {

using Check = Result<void, GatewayError>;

// For the rules that share the code "400"; the key status rule builds its own error because its
// code differs.
Failure<GatewayError> refuse(std::string message) { return fail(gateway_error("400", std::move(message))); }

// Empty text passes, so callers must rule it out first, by a length test or by require_text_field.
// The plain comparison keeps the result independent of the locale.
bool is_ascii_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// An integer is a number written without fraction and exponent; the JSON reader
// keeps exactly those as integers (and reads larger ones as non-integers).
std::optional<std::uint64_t> non_negative_integer(const Json& value) {
  // Unsigned values are taken first because reading a large one as a signed 64-bit number would
  // not keep its value.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {  // "-0", or built in memory
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// Accepts integers of either sign that fit a signed 64-bit number. Only the unsigned form can be
// too large: 9223372036854775807 passes, 9223372036854775808 does not.
bool is_signed_64(const Json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  return value.is_number_integer();
}

// The JSON number 3 passes; 0, 7, 3.0 and the string "3" do not.
bool is_category(const Json& value) {
  const auto number = non_negative_integer(value);
  return number && *number >= 1 && *number <= 6;
}

// Keeps the success or failure of require_text_field and drops the text, for rules that need
// presence alone.
Check require(const Json& payload, std::string_view name) {
  TAVRO_TRY(require_text_field(payload, name));
  return {};
}

// Must run after the member was required: the pointer is used without a null test, and the value
// is read as a string without a type test.
Check verification_code_rule(const Json& payload) {
  const Json* code = find_member(payload, "verificationCode");
  const std::string& text = code->get_ref<const std::string&>();  // require_text_field passed
  // The size counts bytes, which equals the number of digits once all of them are ASCII. Blanks
  // are not trimmed, so "12345 " fails.
  if (text.size() != 6 || !is_ascii_digits(text)) return refuse("Verification code must contain six digits");
  return {};
}

// A missing, null or non-string status falls through to the same error as an unknown word.
Check key_status_rule(const Json& payload) {
  const Json* status = find_member(payload, "status");
  if (status != nullptr && status->is_string()) {
    const auto& text = status->get_ref<const std::string&>();
    if (text == "active" || text == "disabled") return {};
  }
  return fail(gateway_error("API_KEY_004", "Invalid API Key status"));
}

Check category_rule(const Json& payload) {
  const Json* category = find_member(payload, "category");
  if (category == nullptr || !is_category(*category)) return refuse("Choose a ticket category");
  return {};
}

// Contact members are optional: absent and null both pass, and so does an empty string. Only a
// value of another kind, such as a number, is refused.
Check contact_rule(const Json& payload, std::string_view name) {
  const Json* contact = find_value(payload, name);
  if (contact != nullptr && !contact->is_string()) return refuse("Invalid " + std::string(name));
  return {};
}

// Null means that a filter is not set, so find_value is used throughout and an empty payload
// passes.
Check ticket_filter_rules(const Json& payload) {
  if (const Json* status = find_value(payload, "status"); status != nullptr && !is_ticket_status(*status)) {
    return refuse("Invalid ticket status");
  }
  if (const Json* category = find_value(payload, "category"); category != nullptr && !is_category(*category)) {
    return refuse("Invalid ticket category");
  }
  // Looser than pagination_rule: 0, -1 or a page size of 500 pass here, as the test asks just for
  // a signed 64-bit integer.
  for (const char* name : {"pageNo", "pageSize"}) {
    if (const Json* value = find_value(payload, name); value != nullptr && !is_signed_64(*value)) {
      return refuse("Invalid pagination");
    }
  }
  return {};
}

// Here a member that is present with null fails too.
Check pagination_rule(const Json& payload) {
  // An absent member passes, while null reaches the number test and fails there.
  if (const Json* page_no = find_member(payload, "pageNo")) {
    const auto number = non_negative_integer(*page_no);
    if (!number || *number < 1) return refuse("Invalid pagination");
  }
  if (const Json* page_size = find_member(payload, "pageSize")) {
    const auto number = non_negative_integer(*page_size);
    // The page size runs from 1 to 100 inclusive; the page number above has no upper limit besides
    // 64 bits.
    if (!number || *number < 1 || *number > 100) return refuse("Invalid pagination");
  }
  return {};
}

// Judges the words alone: a missing scene or one that is not a string passes.
Check scene_rule(const Json& payload) {
  const Json* scene = find_member(payload, "scene");
  if (scene == nullptr || !scene->is_string()) return {};
  const auto& text = scene->get_ref<const std::string&>();
  if (text != "pool" && text != "platform") return refuse("Invalid wallet scene");
  return {};
}

Check ticket_reply_checks(const Json& payload) {
  TAVRO_TRY(require(payload, "ticketNo"));
  TAVRO_TRY(check_max_chars(payload, "contentMarkdown", 5000));
  // A reply may go without a captcha, but one member brings in the full check. An empty string
  // counts as present here, so captchaId "" leads to "Missing field: captchaId", while two nulls
  // skip the check.
  if (find_value(payload, "captchaId") != nullptr || find_value(payload, "captchaCode") != nullptr) {
    TAVRO_TRY(check_captcha(payload));
  }
  return {};
}

// Unlike in a reply, the captcha is mandatory here. With both the category and the title missing,
// the category message is the one returned.
Check ticket_create_checks(const Json& payload) {
  TAVRO_TRY(category_rule(payload));
  TAVRO_TRY(check_max_chars(payload, "title", 160));
  TAVRO_TRY(check_max_chars(payload, "description", 5000));
  TAVRO_TRY(check_captcha(payload));
  TAVRO_TRY(contact_rule(payload, "contactEmail"));
  TAVRO_TRY(contact_rule(payload, "contactName"));
  return {};
}

// The operation's own checks; operations without any pass.
Check own_checks(std::string_view operation, const Json& payload) {
  // Each branch requires a member before any rule reads its text; verifyCode depends on that
  // order.
  if (operation == "login") {
    TAVRO_TRY(require(payload, "email"));
    return require(payload, "password");
  }
  if (operation == "sendCode") return require(payload, "loginChallengeToken");
  if (operation == "verifyCode") {
    TAVRO_TRY(require(payload, "loginChallengeToken"));
    TAVRO_TRY(require(payload, "verificationCode"));
    return verification_code_rule(payload);
  }
  if (operation == "createKey") return require(payload, "keyName");
  if (operation == "deleteKey" || operation == "keyGroups") return require(payload, "apiKeyId");
  if (operation == "updateKeyStatus") {
    TAVRO_TRY(require(payload, "apiKeyId"));
    return key_status_rule(payload);
  }
  if (operation == "ticketDetail") return require(payload, "ticketNo");
  if (operation == "recordDetails") return require(payload, "requestId");
  if (operation == "ticketReply") return ticket_reply_checks(payload);
  if (operation == "ticketCreate") return ticket_create_checks(payload);
  return {};
}

}  // namespace

// The type test must precede the blank test, which reads the value as a string. The returned text
// is a copy, so it does not depend on the payload's lifetime.
Result<std::string, GatewayError> require_text_field(const Json& payload, std::string_view name) {
  const Json* value = find_member(payload, name);
  if (value == nullptr || !value->is_string() || unicode::is_blank(value->get_ref<const std::string&>())) {
    return fail(gateway_error("400", "Missing field: " + std::string(name)));
  }
  return value->get<std::string>();
}

Result<void, GatewayError> check_max_chars(const Json& payload, std::string_view name, std::size_t limit) {
  TAVRO_ASSIGN(const std::string text, require_text_field(payload, name));
  // A character outside the Basic Multilingual Plane, such as most emoji, takes two code units, so
  // a title limited to 160 holds 80 of them.
  if (unicode::utf16_length(text) > limit) {
    return refuse(std::string(name) + " must be at most " + std::to_string(limit) + " characters");
  }
  return {};
}

Result<void, GatewayError> check_captcha(const Json& payload) {
  TAVRO_TRY(require(payload, "captchaId"));
  TAVRO_ASSIGN(const std::string code, require_text_field(payload, "captchaCode"));
  // The text is known to be non-blank here, so the digit test cannot pass on an empty code. The
  // number of digits is not limited.
  if (!is_ascii_digits(code)) return refuse("Enter the digits shown in the image");
  return {};
}

bool is_ticket_status(const Json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text == "open" || text == "closed" || text == "replied" || text == "processing";
}

Result<void, GatewayError> validate_payload(std::string_view operation, const Json& payload) {
  // Returns before the shared pagination rule, whose stricter bounds and refusal of null would
  // reject filters that are allowed here.
  if (operation == "ticketPage") return ticket_filter_rules(payload);
  TAVRO_TRY(own_checks(operation, payload));
  // Applies even to operations that do not forward these members: a login payload with "pageNo": 0
  // is refused.
  TAVRO_TRY(pagination_rule(payload));
  if (operation == "wallet") TAVRO_TRY(scene_rule(payload));
  return {};
}

}  // namespace tavro::gateway
