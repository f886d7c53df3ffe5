// The automation hook of the Linux desktop (a no-op in release builds).
#pragma once

#include <webkit2/webkit2.h>

namespace tavro::platform::linux_desktop {

void allow_automation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace tavro::platform::linux_desktop
