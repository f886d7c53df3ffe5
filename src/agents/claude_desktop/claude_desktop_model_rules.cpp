#include "agents/claude_desktop/claude_desktop_model_rules.h"

#include <string>

#include "claude_desktop_model_rules_text.h"
#include "core/json.h"
#include "core/unicode.h"

namespace tavro::agents::claude_desktop {
namespace {

std::string pattern_of(const Json& document, const char* key) {
  if (!document.is_object()) return {};
  const auto found = document.find(key);
  return found != document.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Rules compile_embedded_rules() {
  auto document = parse_json(kClaudeDesktopModelRules);
  const Json rules = document ? std::move(*document) : Json();
  return Rules{compile_route_expression(pattern_of(rules, "accepted")),
               compile_route_expression(pattern_of(rules, "rejected"))};
}

bool usable(const std::unique_ptr<RE2>& pattern) { return pattern && pattern->ok() && !pattern->pattern().empty(); }

}  // namespace

std::unique_ptr<RE2> compile_route_expression(std::string_view pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  return std::make_unique<RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
}

const Rules& load_claude_desktop_model_rules() {
  static const Rules rules = compile_embedded_rules();
  return rules;
}

bool claude_desktop_model_allowed(std::string_view model) {
  const Rules& rules = load_claude_desktop_model_rules();
  // The embedded document is checked by the tests; should it ever not compile,
  // nothing is allowed rather than everything.
  if (!usable(rules.accepted) || !usable(rules.rejected)) return false;
  // Only U+0130 and U+212A lower-case to ASCII outside ASCII itself, and the
  // patterns are ASCII: this lower-casing matches exactly what full Unicode
  // lower-casing would.
  const std::string lowered = unicode::lower_for_matching(model);
  const re2::StringPiece text(lowered.data(), lowered.size());
  return RE2::PartialMatch(text, *rules.accepted) && !RE2::PartialMatch(text, *rules.rejected);
}

}  // namespace tavro::agents::claude_desktop
