// The model catalog that a Codex connection writes as `tavro-models.json`: one
// entry per selected model, the default first, each with the reasoning levels
// Codex may ask the model for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace tavro::agents::codex {

inline constexpr std::string_view kModelCatalogFileName = "tavro-models.json";

// {"models": [entry, ...]} for the selection in its order; cannot fail.
Json build_model_catalog(const std::vector<std::string>& models, const Json& payload);

// The entries of the selection, `priority` numbered from 0.
Json codex_model_catalog_entry(const std::vector<std::string>& models, const Json& payload);

// The reasoning capability ({"default", "levels"}) of one model: what the
// payload's `reasoning` says for the exact id, else the fixed table's row of its
// slug, else null.
Json catalog_capability(const std::string& model_id, const Json& payload);

// The file's text: the catalog in the pretty form, refused when it would exceed
// the configuration size limit.
Result<std::string> model_catalog_text(const Json& catalog);

}  // namespace tavro::agents::codex
