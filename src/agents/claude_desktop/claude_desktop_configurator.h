// Connecting Claude Desktop: it reaches an outside gateway only in its "3p"
// deployment mode, through an inference profile of its configuration library.
// The preview switches the mode on in claude_desktop_config.json, writes a new
// profile that points at the gateway with the key and the chosen models, and
// makes that profile the applied one in the library index. Only Anthropic models
// work there, so any other model is refused before a file is read.
#pragma once

#include "agents/connection_preview.h"
#include "core/json.h"

namespace tavro::agents::claude_desktop {

// The profile's content: the gateway route with the key, discovery off and the
// models in order, each with its display label.
Json claude_inference_profile(std::string_view gateway_origin, const std::string& api_key, Json models);

// Records, in this order, the changes of claude_desktop_config.json, the new
// profile and configLibrary/_meta.json.
Status configure_claude_desktop(const ConnectionRequest& request, PreviewRecord& record);

}  // namespace tavro::agents::claude_desktop
