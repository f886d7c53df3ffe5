// Test builds only: `--automation` lets WebKit's WebDriver drive the real window.
#include <cstring>

#include "platform/desktop_runtime.h"
#include "platform/linux/automation.h"

namespace tavro::platform {

DesktopOptions parse_desktop_options(int argc, char** argv) {
  DesktopOptions options;
  // Begins after the program's own name; other arguments are passed over without an error.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  return options;
}

namespace linux_desktop {
namespace {

// Answers WebKit's request for a new view with the existing one, so the driver controls the window
// already on screen.
WebKitWebView* hand_over_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "tavro-connect");
  webkit_automation_session_set_application_info(session, info);
  // The session holds its own reference to the info, so ours is dropped.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_view), view);
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The view travels as plain user data through both signals without a reference being taken, so
  // it must outlive them.
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
}

}  // namespace linux_desktop
}  // namespace tavro::platform
