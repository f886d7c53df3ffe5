// `agent_latest_version`: the newest version an agent's publisher released, from
// a public catalogue (npm registry, winget manifests through the GitHub contents
// API, the Store catalogue). Answered inside `local_command` itself: no data
// directory, no home, no permit of the update gate; nothing on the computer changes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace tavro::shell {

struct CatalogueSettings {
  std::string npm_registry_origin;
  std::string github_api_origin;
  std::string store_catalog_origin;
  std::string extra_ca_file;                // test builds only
  std::chrono::milliseconds timeout{6000};  // the whole request, connecting included
};

// Where an agent's latest version is published: the catalogue's origin and the
// fixed path and query; nothing for agents without a source.
struct CatalogueSource {
  std::string origin;
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
};
std::optional<CatalogueSource> catalogue_source(const CatalogueSettings& settings, const std::string& agent_id,
                                                const Json& payload);

// The latest version as a JSON string, or null; "invalid_input: agentId is
// required" for a missing or blank id; "network_error" for every failure after.
Result<Json> fetch_agent_latest_version(const CatalogueSettings& settings, const Json& payload);

}  // namespace tavro::shell
