// Connecting Claude Code: its `settings.json` gets the gateway, the key and the
// default model in `env`, and the selected models in its model picker. Every
// other key of the file stays; the file is written back in the pretty form.
#pragma once

#include <string>
#include <vector>

#include "agents/connection_preview.h"
#include "core/json.h"

namespace tavro::agents::claude_code {

// The rows of Claude Code's model picker, in selection order: one object
// {"model": id} per model. Claude Code ignores a row written as a bare string
// (it warns "expected object, received string"), and then the picker keeps its
// built-in models.
Json model_id_values(const std::vector<std::string>& models);

// The configurator of `claude-cli`; the gateway origin is the https origin
// without a path, as the build fixes it.
Status configure_claude_code(const ConnectionRequest& request, PreviewRecord& record);

}  // namespace tavro::agents::claude_code
