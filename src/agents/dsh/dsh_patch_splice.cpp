/*
 * Edits one entry of a patch by cutting its bytes out of the text and putting newly written YAML
 * in their place. render_dsh_patch finds the entry in the parsed items, maps its index to a byte
 * span by scanning the lines, and joins prefix, replacement and suffix. The result is parsed again
 * and compared with the item list worked out beforehand, so a splice that went astray ends as an
 * error. upsert_dsh_provider changes a copy of the entry and hands it to that same path.
 */
#include "agents/dsh/dsh_patch_splice.h"

#include <algorithm>
#include <optional>

#include "agents/dsh/dsh_model.h"
#include "agents/dsh/dsh_patch_lines.h"
#include "core/local_error.h"
#include "formats/yaml/yaml_writer.h"

namespace tavro::agents::dsh {
namespace {

std::string invalid_config(std::string_view message) { return local_error("invalid_config", message); }

// The byte range of the text that the edit replaces.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

Result<Span> replaced_span(const DshPatchDocument& document, const std::optional<std::size_t>& found) {
  const PatchLineScan scan = scan_patch_lines(document.text);
  // Index i of the parsed items is used as index i of the scanned lines, which holds only while
  // both lists are equally long. A flow sequence such as [{id: a}] parses to one item but has no
  // item line, so it is refused here.
  if (scan.item_starts.size() != document.items.size()) {
    return fail(invalid_config("Use a block YAML sequence for DeepSeek Harness profile patches"));
  }
  if (!found) return Span{scan.document_end, scan.document_end};
  const std::size_t start = scan.item_starts[*found];
  const std::size_t next = *found + 1;
  // With "- id: a\n  x: 1\n# note\n- id: b\n" and entry 0, start is 0 and limit is 22, where the
  // next item begins; the span ends at 15, so the note stays. The max keeps the range from running
  // backwards.
  const std::size_t limit =
      std::max(start, next < scan.item_starts.size() ? scan.item_starts[next] : scan.document_end);
  // Comment and blank lines after the entry's last line belong to what follows.
  return Span{start, end_of_last_content_line(document.text, start, limit)};
}

Result<std::string> written_entry(const yaml::Value& entry) {
  auto text = yaml::write(yaml::Value(yaml::Sequence{entry}));
  if (!text) return fail(invalid_config("Could not render DeepSeek Harness profile"));
  return std::move(text).value();
}

void append_line_break_if_open(std::string& text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
}

std::string spliced(std::string_view text, const Span& span, std::string_view replacement) {
  std::string result(text.substr(0, span.start));
  // Matters when an entry is added after a last line without a line feed: "- id: a" must be closed
  // first, or the new hyphen would land on the same line.
  append_line_break_if_open(result);
  result.append(replacement);
  result.append(text.substr(span.end));
  return result;
}

yaml::Sequence expected_items(const yaml::Sequence& items, const std::optional<std::size_t>& found,
                              const yaml::Value* new_entry) {
  yaml::Sequence expected = items;
  if (!found) {
    // Needs a new entry: the caller has already returned when there is neither a found entry nor a
    // new one.
    expected.push_back(*new_entry);
  } else if (new_entry != nullptr) {
    expected[*found] = *new_entry;
  } else {
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(*found));
  }
  return expected;
}

// The new text must read back as exactly the expected entries.
Result<std::string> verified(std::string text, const yaml::Sequence& expected) {
  TAVRO_ASSIGN(const DshPatchDocument again, dsh_profile_sequence(text));
  if (again.items.size() != expected.size() || !std::equal(expected.begin(), expected.end(), again.items.begin())) {
    return fail(invalid_config("The edited DeepSeek Harness patch changes unrelated YAML"));
  }
  return text;
}

}  // namespace

Result<std::string> render_dsh_patch(const DshPatchDocument& document, std::string_view id,
                                     const yaml::Value* new_entry) {
  TAVRO_ASSIGN(const std::optional<std::size_t> found, find_unique_entry(document.items, id));
  // Returning here keeps the user's own formatting when the entry already has the wanted value.
  if (found ? new_entry != nullptr && document.items[*found] == *new_entry : new_entry == nullptr) {
    return std::string(document.text);
  }
  const yaml::Sequence expected = expected_items(document.items, found, new_entry);

  if (document.items.empty()) {
    // Nothing to keep but the comments: a document start line, an empty flow
    // sequence or a null gives way to the new entry.
    TAVRO_ASSIGN(const std::string replacement, written_entry(*new_entry));
    std::string text = keep_comment_lines(document.text);
    append_line_break_if_open(text);
    text += replacement;
    return verified(std::move(text), expected);
  }

  TAVRO_ASSIGN(const Span span, replaced_span(document, found));
  // The replaced lines are written anew; references among them would silently
  // turn into copies, and their meaning could not be kept.
  if (reject_yaml_tags(document.text.substr(span.start, span.end - span.start))) {
    return fail(
        invalid_config("Edit the DeepSeek Harness patch containing YAML tags or references in its native settings"));
  }
  std::string replacement;
  if (new_entry != nullptr) {
    TAVRO_ASSIGN(replacement, written_entry(*new_entry));
  }
  return verified(spliced(document.text, span, replacement), expected);
}

Result<std::string> upsert_dsh_provider(const DshPatchDocument& document, const yaml::Value& provider) {
  TAVRO_ASSIGN(const std::optional<std::size_t> found, find_unique_entry(document.items, kLlmPluginId));
  yaml::Value entry = found ? document.items[*found] : yaml::Value(yaml::Mapping{});
  TAVRO_TRY(dsh_providers_mapping(entry));

  // The checks above leave only mappings and nulls on the way down.
  yaml::Mapping& plugin = *entry.untagged().as_mapping();
  plugin.set("id", kLlmPluginId);
  yaml::Value* config = plugin.get("config");
  // A missing key is first added as null, so that ensure_mapping treats it like a key the user
  // left empty.
  if (config == nullptr) config = &plugin.set("config", yaml::Value());
  yaml::Mapping& config_mapping = *config->untagged().ensure_mapping();
  yaml::Value* providers = config_mapping.get("providers");
  if (providers == nullptr) providers = &config_mapping.set("providers", yaml::Value());
  providers->untagged().ensure_mapping()->set(kProviderName, provider);

  return render_dsh_patch(document, kLlmPluginId, &entry);
}

}  // namespace tavro::agents::dsh
