// Which models Claude Desktop can use through the gateway: only Anthropic's. The
// rules are two regular-expression alternations, kept in one data file that the
// page reads too (config/claude_desktop_model_rules.json), so both sides filter
// alike: a model is allowed when its lower-cased id contains an accepted name and
// no rejected one (another maker's name anywhere refuses it, "openai/claude-x"
// included).
#pragma once

#include <memory>
#include <string_view>

#include <re2/re2.h>

namespace tavro::agents::claude_desktop {

// The compiled rules. Searches are unanchored; `\b` and `\d` are ASCII.
struct Rules {
  std::unique_ptr<RE2> accepted;
  std::unique_ptr<RE2> rejected;
};

// A pattern of the rules as the program compiles it: case-sensitive (the text is
// lower-cased first), without logging.
std::unique_ptr<RE2> compile_route_expression(std::string_view pattern);

// The embedded rules, compiled once per process on first use (safe when several
// threads ask first at the same moment).
const Rules& load_claude_desktop_model_rules();

bool claude_desktop_model_allowed(std::string_view model);

}  // namespace tavro::agents::claude_desktop
