// The names Claude Desktop shows for the gateway's models: the page may send a
// display label per model id (`modelLabels`); a label that is unusable gives way
// to the model id itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace tavro::agents::claude_desktop {

inline constexpr std::size_t kMaxModelLabelBytes = 200;

// The label trimmed of white space when `label` is a string of at most 200 bytes
// (untrimmed), not blank and without control characters; otherwise the model id.
std::string model_display_label(std::string_view model, const Json& label);

// The profile's `inferenceModels`: for each model in order, {"labelOverride",
// "name"}, the label taken from the payload's `modelLabels` for the exact id.
Json model_label_values(const std::vector<std::string>& models, const Json& payload);

// The model name of an `inferenceModels` element: the element when it is a
// string, else its `name` when that is a string.
std::optional<std::string> model_entry_name(const Json& element);

// The label of an element named `name`: its `labelOverride` as a display label
// (the name when the element is not an object).
std::string read_label_override(const Json& element, const std::string& name);

}  // namespace tavro::agents::claude_desktop
