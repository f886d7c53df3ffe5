// A release build has no automation: no switch is read and no code path allows it.
#include "platform/desktop_runtime.h"
#include "platform/linux/automation.h"

namespace tavro::platform {

DesktopOptions parse_desktop_options(int, char**) { return {}; }

namespace linux_desktop {
void allow_automation(WebKitWebContext*, WebKitWebView*) {}
}  // namespace linux_desktop

}  // namespace tavro::platform
