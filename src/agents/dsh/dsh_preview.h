// Connecting DeepSeek Harness: the new content of every profile patch (the
// managed provider in `llm-pi-ai`, and for the headless profile the native
// credential store turned on) and of the credential file (the API key under the
// provider's reference), computed from the files as they are and registered as a
// plan. Nothing is written here; the page never sees the files' contents.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/local_request.h"
#include "core/json.h"
#include "core/result.h"
#include "engine/change_engine.h"
#include "engine/connection_plan.h"

namespace tavro::agents::dsh {

// What the preview shows for every DeepSeek Harness file it changes.
inline constexpr std::string_view kHiddenConfiguration = "(configuration contents hidden)";

// The PlanPreview of the registered plan (payload: home, apiKey, model, models,
// modelLabels, protocol), or the first failure; no plan is registered then.
Result<Json> preview_dsh_connection(engine::ChangeEngine& engine, const LocalRequest& request,
                                    std::string_view gateway_origin);

// The text of a profile patch that is not disabled once connected: the managed
// provider (kept where it is the program's own) spliced in, and in the headless
// profile the native credential store turned on unless the patch names it.
Result<std::string> connected_dsh_profile(std::string_view text, std::string_view profile, const Json& payload,
                                          std::string_view gateway_origin);

// The text of the credential file once it holds `api_key` under the provider's
// reference.
Result<std::string> connected_dsh_credentials(std::string_view text, std::string_view api_key);

// A file that already holds `after` becomes a related file (the plan still
// depends on it staying so); any other a change that writes `after` whole, its
// contents hidden.
void record_dsh_file_change(std::vector<engine::FileChange>& changes, std::vector<engine::RelatedFile>& related,
                            const std::filesystem::path& path, const std::optional<std::string>& current,
                            const std::string& after);

}  // namespace tavro::agents::dsh
