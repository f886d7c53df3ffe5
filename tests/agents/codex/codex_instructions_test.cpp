#include "agents/codex/codex_instructions.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavro::agents::codex {
namespace {

// The text is the Markdown file, embedded in pieces and joined whole again.
TEST(CodexInstructions, AreTheMarkdownFileBesideTheConnector) {
  const std::string markdown = testing::read_test_fixture("../src/agents/codex/codex_instructions.md");
  ASSERT_TRUE(markdown.ends_with("back to the user.\n"));
  EXPECT_EQ(codex_base_instructions(), std::string_view(markdown).substr(0, markdown.size() - 1));
  EXPECT_GT(codex_base_instructions().size(), 8000u);  // more than one piece
  EXPECT_LT(codex_base_instructions().size(), 30000u);
}

}  // namespace
}  // namespace tavro::agents::codex
