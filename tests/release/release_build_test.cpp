// The release flavour, linked as the shipped program is: none of the test
// build's code paths is in it.
#include <gtest/gtest.h>

#include <memory>

#include "config/app_context.h"
#include "platform/desktop_runtime.h"
#include "shell/command_router.h"
#include "shell/update_key.h"

namespace tavro {
namespace {

class Unanswered final : public platform::Responder {
 public:
  void resolve(std::string) override { answered = true; }
  void reject(std::string) override { answered = true; }
  std::shared_ptr<platform::ProgressChannel> channel(std::uint64_t) override { return nullptr; }
  bool answered = false;
};

TEST(ReleaseBuild, HasNoTestCommand) {
  shell::CommandRouter router{shell::ShellServices{}};
  auto responder = std::make_shared<Unanswered>();
  platform::Invocation invocation{"test_progress", Json{{"count", 1}}, responder, {}};
  // Not a command of the program: the framework answers it as unknown.
  EXPECT_FALSE(router(std::move(invocation)));
  EXPECT_FALSE(responder->answered);
}

TEST(ReleaseBuild, ReadsNoAutomationSwitch) {
  char program[] = "tavro-connect";
  char automation[] = "--automation";
  char* argv[] = {program, automation, nullptr};
  EXPECT_FALSE(platform::parse_desktop_options(2, argv).automation);
}

TEST(ReleaseBuild, VerifiesUpdatesWithTheProductionKeyOnly) {
  auto context = config::build_app_context();
  ASSERT_TRUE(context.ok()) << context.error();
  shell::use_update_key_of_build(*context);
  EXPECT_EQ(context->updater.pubkey, TAVRO_PRODUCTION_UPDATE_PUBKEY);
}

}  // namespace
}  // namespace tavro
