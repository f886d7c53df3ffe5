// Changing one entry of a hand-edited patch without disturbing anything else the
// user wrote. The edit works on the text: the lines of the one entry are
// replaced by freshly written YAML for it (or removed, or the entry is added
// before a document end line, else at the end), every other byte stays as it
// was, and the whole new text is read again to prove that it means the old
// document with exactly that entry changed. Any doubt is a refusal that tells
// the user what to edit; no doubtful text is ever answered.
#pragma once

#include <string>
#include <string_view>

#include "agents/dsh/dsh_patch_document.h"
#include "core/result.h"
#include "formats/yaml/yaml_value.h"

namespace tavro::agents::dsh {

// The patch's text with the entry whose `id` is `id` replaced by `new_entry`,
// added when there is none, or removed when `new_entry` is nullptr. An edit that
// changes nothing answers the text unchanged.
Result<std::string> render_dsh_patch(const DshPatchDocument& document, std::string_view id,
                                     const yaml::Value* new_entry);

// The patch's text with `provider` as `config.providers.tavro` of the
// `llm-pi-ai` entry (which is added when missing); every other key of that entry,
// of its config and of its providers stays as it was.
Result<std::string> upsert_dsh_provider(const DshPatchDocument& document, const yaml::Value& provider);

}  // namespace tavro::agents::dsh
