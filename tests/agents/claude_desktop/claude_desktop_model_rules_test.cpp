#include "agents/claude_desktop/claude_desktop_model_rules.h"

#include <gtest/gtest.h>

#include "claude_desktop_model_rules_text.h"
#include "core/json.h"

namespace tavro::agents::claude_desktop {
namespace {

std::size_t alternatives(const std::string& pattern) {
  return static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), '|')) + 1;
}

TEST(ClaudeDesktopModelRules, TheEmbeddedDocumentHoldsTheTwoAlternations) {
  const std::string document = kClaudeDesktopModelRules;
  EXPECT_EQ(document.size(), 490u);
  auto parsed = parse_json(document);
  ASSERT_TRUE(parsed.ok());
  ASSERT_EQ(parsed->size(), 2u);
  const std::string accepted = parsed->at("accepted").get<std::string>();
  const std::string rejected = parsed->at("rejected").get<std::string>();
  EXPECT_EQ(accepted, "claude|sonnet|opus|haiku|fable|mythos|anthropic");
  EXPECT_EQ(alternatives(accepted), 7u);
  EXPECT_EQ(alternatives(rejected), 56u);
  EXPECT_TRUE(rejected.starts_with("ark-code|astron|command-r|deepseek|"));
  EXPECT_TRUE(rejected.ends_with(R"(|zamba|kat-coder|\bds-|dpsk)"));
  const Rules& rules = load_claude_desktop_model_rules();
  ASSERT_TRUE(rules.accepted && rules.rejected);
  EXPECT_TRUE(rules.accepted->ok()) << rules.accepted->error();
  EXPECT_TRUE(rules.rejected->ok()) << rules.rejected->error();
  EXPECT_EQ(rules.rejected->pattern(), rejected);
  EXPECT_EQ(&rules, &load_claude_desktop_model_rules());
}

TEST(ClaudeDesktopModelRules, TableOfModelIds) {
  struct Case {
    std::string id;
    bool allowed;
  };
  const Case cases[] = {
      // Anthropic's names, in any case, behind provider prefixes.
      {"claude-sonnet-4", true},
      {"Claude-Opus", true},
      {"CLAUDE-3-5-HAIKU", true},
      {"anthropic/claude-3-haiku", true},
      {"us.anthropic.claude-3-5-sonnet-20241022-v2:0", true},
      {"openrouter/anthropic/claude-opus-4", true},
      {"sonnet", true},
      {"fable-1", true},
      {"mythos", true},
      // No accepted name at all.
      {"gpt-4o", false},
      {"deepseek-chat", false},
      {"llama-3.1-70b", false},
      {"antropic-model", false},
      // Another maker's name anywhere refuses, even next to an accepted one.
      {"openai/claude-x", false},
      {"Claude-GPT-bridge", false},
      {"claude-via-gemini", false},
      {"claude-hy3", false},
      {"vertex/mistral-claude", false},
      {"claude-yi-34b", false},
      {"claude-amazon.nova", false},
      {"claude-nova-lite", false},
      {"claude-phi-4", false},
      {"claude-phi3", false},
      {"claude-step-3", false},
      {"claude-dpsk", false},
      // Plain alternatives match inside words too.
      {"claudekimi", false},
      {"superclaude-codex-mini", false},
      // `\.` is a dot, not any character.
      {"claude-amazonxnova", true},
      // `phi` alone is no maker.
      {"claude-philosophy", true},
      // Word-bounded alternatives: refused only at a boundary.
      {"claude-k2.5", false},
      {"claudek2.5", true},
      {"claude-xk2.5", true},
      {"claude-k2", true},
      {"claude-m2.1", false},
      {"claudem2.1", true},
      {"claude-ling", false},
      {"claude.ling", false},
      {"ling claude", false},
      {"claude-darling", true},
      {"claude-lingo", true},
      {"claude_ling", true},  // "_" is a word character
      {"claude-unic", false},
      {"claude-unicorn", true},
      {"claude-ds-1", false},
      {"claudeds-1", true},
      // Upper case is lower-cased before matching.
      {"CLAUDE-K2.5", false},
      {"Claude-LING", false},
      // KELVIN SIGN lower-cases to "k"; U+0130 to "i" with a combining dot, which
      // keeps "ling" from matching.
      {"claude-\u212A2.5", false},
      {"claude\u212A2.5", true},
      {"\u212Aimi-claude", false},
      {"claude-l\u0130ng", true},
      {"claude-\u0130", true},
      // Non-ASCII letters are no word characters: they give a boundary.
      {"claude\u00E9ling", false},
  };
  for (const auto& c : cases) EXPECT_EQ(claude_desktop_model_allowed(c.id), c.allowed) << c.id;
}

TEST(ClaudeDesktopModelRules, CompiledExpressionsSearchAnywhereWithAsciiClasses) {
  auto digits = compile_route_expression(R"(phi\d)");
  ASSERT_TRUE(digits->ok());
  EXPECT_TRUE(RE2::PartialMatch("xphi7y", *digits));
  EXPECT_FALSE(RE2::PartialMatch("phi\u0663", *digits));  // ARABIC-INDIC DIGIT THREE is no \d
  auto bounded = compile_route_expression(R"(\bling\b)");
  EXPECT_TRUE(RE2::PartialMatch("\u00E0ling\u00E0x", *bounded));
  EXPECT_FALSE(RE2::PartialMatch("Ling", *bounded));  // case-sensitive: the text is lower-cased first
  EXPECT_FALSE(compile_route_expression("(")->ok());
}

}  // namespace
}  // namespace tavro::agents::claude_desktop
