// The page's files, embedded in the executable at build time, and their lookup.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.h"

namespace tavro::config {

// Generated from the page build: every file, Brotli-compressed, keyed by its path.
const std::vector<EmbeddedAsset>& embedded_assets();
// "'sha256-<base64>'" of the bridge script that the framework injects into every page.
const char* bridge_script_hash_source();

// The entry for a request path: the root and an empty path serve /index.html; other
// paths try the path, the path with ".html", the path with "/index.html", and fall
// back to /index.html.
const EmbeddedAsset* find_asset(const std::vector<EmbeddedAsset>& assets, std::string_view path);

// The content type of a key, by its extension.
std::string_view content_type_of(std::string_view key);

// The decompressed bytes of an entry, or nothing when they cannot be decompressed.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace tavro::config
