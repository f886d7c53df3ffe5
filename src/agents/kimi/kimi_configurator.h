// Connecting Kimi Code: its `config.toml` gets the provider `tavro` on the
// gateway, one model table per selected model and `default_model`. The document
// is edited in place; the user's providers and models stay as they were written,
// and the program's earlier tables keep the keys a user added to them.
#pragma once

#include <string>

#include "agents/connection_preview.h"

namespace tavro::agents::kimi {

// The configurator of `kimi-code`; the gateway origin is the https origin
// without a path, as the build fixes it.
Status configure_kimi(const ConnectionRequest& request, PreviewRecord& record);

}  // namespace tavro::agents::kimi
