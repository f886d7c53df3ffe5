// The desktop framework's view of the application context: the window record and
// the page with its policy.
#pragma once

#include "config/app_context.h"
#include "platform/desktop_runtime.h"

namespace tavro::shell {

platform::WindowSpec window_spec(const config::WindowConfig& window);
// Serves the context's embedded assets (kept by reference: the context outlives it).
platform::PageSource page_source(const config::AppContext& context);

}  // namespace tavro::shell
