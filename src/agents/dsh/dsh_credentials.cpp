/*
 * Parses credential text into a YAML document, finds the stored key in it and renders the text for
 * a new key. Rendering needs the text and the document parsed from that same text: the text is
 * returned or refused, the document is what gets rewritten. The disk is not touched here.
 */
#include "agents/dsh/dsh_credentials.h"

#include "agents/dsh/dsh_model.h"
#include "agents/dsh/dsh_patch_document.h"
#include "agents/dsh/dsh_patch_lines.h"
#include "agents/dsh/dsh_values.h"
#include "core/local_error.h"
#include "core/unicode.h"
#include "formats/yaml/yaml_writer.h"

namespace tavro::agents::dsh {
namespace {

constexpr std::int64_t kCredentialsVersion = 1;

std::string refused_document() {
  return local_error("invalid_config", "Open DeepSeek Harness to migrate the credential file before connecting");
}

std::string render_failure() {
  return local_error("invalid_config", "Could not render the DeepSeek Harness credential file");
}

// Satisfies is_accepted as it stands, so a blank file goes on through the same steps as an
// existing one.
yaml::Value new_document() {
  yaml::Mapping document;
  document.set("version", kCredentialsVersion);
  document.set("refs", yaml::Mapping{});
  document.set("records", yaml::Mapping{});
  return document;
}

bool is_absent_null_or_mapping(const yaml::Value* value) {
  return is_absent_or_null(value) || mapping_of(value) != nullptr;
}

bool is_accepted(const yaml::Value& document) {
  const yaml::Value* version = value_at(document, "version");
  // A version that is absent or yields no integer leaves this null and is refused, as is an
  // integer such as 2.
  const std::int64_t* number = version == nullptr ? nullptr : version->untagged().as_int();
  return number != nullptr && *number == kCredentialsVersion && is_absent_null_or_mapping(value_at(document, "refs")) &&
         is_absent_null_or_mapping(value_at(document, "records"));
}

}  // namespace

Result<yaml::Value> parse_dsh_credentials(std::string_view text) {
  if (unicode::is_blank(skip_byte_order_marks(text))) return new_document();
  TAVRO_ASSIGN(yaml::Value document, parse_dsh_yaml(text, kCredentialsDescription));
  if (!is_accepted(document)) return fail(refused_document());
  return document;
}

const std::string* dsh_stored_api_key(const yaml::Value& document) {
  // An accepted document may lack refs; the gap then passes through the lookups as a null pointer.
  // The result points into the document and must not outlive it.
  return string_of(value_at(value_at(document, "refs"), kApiKeyRef));
}

Result<std::string> render_dsh_credentials(std::string_view text, const yaml::Value& document,
                                           std::string_view api_key) {
  const std::string* stored = dsh_stored_api_key(document);
  // Comes before the tag check, so a text with anchors or tags is not refused here while its key
  // already matches.
  if (stored != nullptr && *stored == api_key) return std::string(text);
  // The whole file is written anew: references would silently turn into copies.
  if (reject_yaml_tags(text)) {
    return fail(local_error("invalid_config", "The DeepSeek Harness credential file uses YAML references or tags"));
  }
  yaml::Value updated = document;
  yaml::Mapping* top = updated.untagged().as_mapping();
  if (top == nullptr) return fail(render_failure());
  yaml::Value* refs = top->get("refs");
  // An absent refs is added as null first, so that ensure_mapping handles absent and null alike.
  if (refs == nullptr) refs = &top->set("refs", yaml::Value());
  yaml::Mapping* references = refs->untagged().ensure_mapping();
  if (references == nullptr) return fail(render_failure());
  references->set(kApiKeyRef, api_key);

  auto written = yaml::write(updated);
  if (!written) return fail(render_failure());
  return std::move(written).value();
}

}  // namespace tavro::agents::dsh
