/*
 * Runs setup_app against a fake window, a fake app, a temporary data directory and a string stream
 * for errors, and checks the order of its steps and where a failure ends them. The hook resolves
 * the data directory first and registers the gateway before the first window request. A legacy
 * session file that cannot be removed is only reported. Tests change the fakes or the SetupEnv
 * from env(), then read the status, the registry, the recorded calls and err_.
 */
#include "shell/setup.h"

#include <sstream>

#include <gtest/gtest.h>

#include "gateway/gateway.h"
#include "support/temp_dir.h"

namespace tavro::shell {
namespace {

struct FakeWindow : platform::WebviewWindow {
  std::vector<std::string> calls;
  std::string fail_on;
  std::function<void()> on_first_call;

  // Stores the call before comparing it with fail_on, so a refused request is still the last entry
  // in the list. on_first_call runs while the list is empty, hence once and ahead of the first
  // request.
  Status record(std::string call) {
    if (calls.empty() && on_first_call) on_first_call();
    calls.push_back(call);
    if (call == fail_on) return fail("window request failed: " + call);
    return {};
  }
  Status center() override { return record("center"); }
  // std::to_string prints six decimals, so a factor of 0.75 is recorded as "zoom 0.750000".
  Status set_zoom(double factor) override { return record("zoom " + std::to_string(factor)); }
  Status show() override { return record("show"); }
  Status set_focus() override { return record("focus"); }
};

struct FakeApp : platform::DesktopApp {
  FakeWindow window;
  std::string label = "main";
  platform::WebviewWindow* get_webview_window(std::string_view wanted) override {
    return wanted == label ? &window : nullptr;
  }
};

class SetupTest : public ::testing::Test {
 protected:
  // The result points at members of the fixture and must not outlive it. data_dir_ is only named
  // here; a test that needs the directory has to create it.
  SetupEnv env() {
    SetupEnv e;
    e.data_dir = [this] { return Result<std::filesystem::path>(data_dir_); };
    e.registry = &registry_;
    e.err = &err_;
    e.gateway.origin = "https://127.0.0.1:9";
    return e;
  }
  testing::TempDir temp_;
  // Built from temp_, so it has to stay declared after it.
  std::filesystem::path data_dir_ = temp_ / "ai.tavro.connect";
  StateRegistry registry_;
  std::ostringstream err_;
};

TEST_F(SetupTest, MissingDataDirectoryStartsQuietlyAndSendsTheWindowRequestsInOrder) {
  FakeApp app;
  bool gateway_before_window = false;
  // Looks for the gateway at the moment of the first request; a lookup after setup_app returns
  // could not show the order.
  app.window.on_first_call = [&] { gateway_before_window = registry_.get<gateway::Gateway>() != nullptr; };
  ASSERT_TRUE(setup_app(app, env()).ok());
  EXPECT_EQ(app.window.calls, (std::vector<std::string>{"center", "zoom 0.750000", "show", "focus"}));
  EXPECT_TRUE(gateway_before_window);
  EXPECT_EQ(err_.str(), "");
  EXPECT_FALSE(std::filesystem::exists(data_dir_));  // not created by the hook
}

TEST_F(SetupTest, AFailedRequestStopsTheLaterOnes) {
  FakeApp app;
  app.window.fail_on = "show";
  auto status = setup_app(app, env());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "window request failed: show");
  EXPECT_EQ(app.window.calls, (std::vector<std::string>{"center", "zoom 0.750000", "show"}));
}

TEST_F(SetupTest, NoWindowLabelledMainFailsAfterTheGatewayIsRegistered) {
  FakeApp app;
  app.label = "other";
  auto status = setup_app(app, env());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "main window unavailable");
  EXPECT_TRUE(app.window.calls.empty());
}

TEST_F(SetupTest, AResolverFailureEndsTheHookBeforeAnythingElse) {
  FakeApp app;
  auto e = env();
  e.data_dir = [] { return Result<std::filesystem::path>(fail(std::string("no roaming folder"))); };
  auto status = setup_app(app, e);
  EXPECT_EQ(status.error(), "no roaming folder");
  EXPECT_EQ(registry_.get<gateway::Gateway>(), nullptr);
  EXPECT_TRUE(app.window.calls.empty());
}

TEST_F(SetupTest, AGatewayClientThatCannotBeBuiltFailsTheHookBeforeTheWindow) {
  FakeApp app;
  auto e = env();
  // A plain http origin is enough to make building the client fail.
  e.gateway.origin = "http://127.0.0.1:9";
  auto status = setup_app(app, e);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "static HTTP client configuration");
  EXPECT_EQ(registry_.get<gateway::Gateway>(), nullptr);
  EXPECT_TRUE(app.window.calls.empty());
}

TEST_F(SetupTest, ALegacyFileThatCannotBeRemovedPrintsOneLineAndStartUpGoesOn) {
  // A non-empty directory under the legacy name cannot be deleted, even by root.
  testing::write_file(data_dir_ / "account-session.json" / "inside", "{}");
  FakeApp app;
  auto status = setup_app(app, env());
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(err_.str(), "Tavro could not remove one or more legacy session files.\n");
  EXPECT_EQ(app.window.calls.size(), 4u);
}

}  // namespace
}  // namespace tavro::shell
