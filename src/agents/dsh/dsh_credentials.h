// The DeepSeek Harness credential file (.credentials.yaml): a mapping with
// `version` 1, `refs` (reference name to secret) and `records` (never looked
// into). A connection stores the API key under the reference that the managed
// provider names. The file is rewritten whole only when the stored key differs.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/yaml/yaml_value.h"

namespace tavro::agents::dsh {

// The document of a credential text. A text that is empty once leading U+FEFF
// characters are skipped and white space is trimmed stands for the new document
// {version: 1, refs: {}, records: {}}. Another version, or `refs` or `records`
// that are neither absent, null nor a mapping, is refused: the agent migrates
// its own file.
Result<yaml::Value> parse_dsh_credentials(std::string_view text);

// The stored `refs.TAVRO_DSH_API_KEY` when it is a string; nullptr otherwise.
const std::string* dsh_stored_api_key(const yaml::Value& document);

// The new credential text for `api_key`: the text unchanged, byte for byte, when
// that key is already stored; otherwise the whole document written again with
// the key set (an existing reference keeps its position), which keeps every key
// and value but not the comments or formatting. A text that uses tags,
// anchors, aliases or merge keys is not rewritten.
Result<std::string> render_dsh_credentials(std::string_view text, const yaml::Value& document,
                                           std::string_view api_key);

}  // namespace tavro::agents::dsh
