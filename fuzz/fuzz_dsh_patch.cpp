// Splicing the managed DeepSeek Harness entries into any text never crashes, and
// a splice that succeeded is final: doing it again on its result changes
// nothing. Removing an entry that a splice added gives a text that reads as the
// document before it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "agents/dsh/dsh_model.h"
#include "agents/dsh/dsh_patch_document.h"
#include "agents/dsh/dsh_patch_splice.h"
#include "core/json.h"
#include "core/result.h"
#include "core/unicode.h"

namespace {

namespace dsh = tavro::agents::dsh;
constexpr std::string_view kGateway = "https://gateway.example";

tavro::Result<std::string> connect(std::string_view text) {
  static const tavro::Json payload{{"model", "m"}, {"models", {"m", "n"}}, {"modelLabels", {{"m", "M #1"}}}};
  TAVRO_ASSIGN(const dsh::DshPatchDocument document, dsh::dsh_profile_sequence(text));
  TAVRO_ASSIGN(const tavro::yaml::Value* current, dsh::find_dsh_tavro_provider(document.items));
  const bool managed = current != nullptr && dsh::is_managed_dsh_provider(*current, kGateway);
  TAVRO_ASSIGN(const tavro::yaml::Value provider,
               dsh::build_dsh_provider_entry(managed ? current : nullptr, payload, kGateway));
  return dsh::upsert_dsh_provider(document, provider);
}

void check_credentials_entry(std::string_view text) {
  auto before = dsh::dsh_profile_sequence(text);
  if (!before) return;
  const tavro::yaml::Value entry = dsh::build_dsh_credentials_patch();
  auto added = dsh::render_dsh_patch(*before, dsh::kCredentialsEntryId, &entry);
  if (!added) return;
  auto with_entry = dsh::dsh_profile_sequence(*added);
  if (!with_entry) __builtin_trap();
  auto removed = dsh::render_dsh_patch(*with_entry, dsh::kCredentialsEntryId, nullptr);
  if (!removed) return;  // a splice may refuse what it cannot prove
  auto after = dsh::dsh_profile_sequence(*removed);
  if (!after) __builtin_trap();
  auto had = dsh::find_unique_entry(before->items, dsh::kCredentialsEntryId);
  if (had && !*had && after->items != before->items) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!tavro::unicode::is_valid_utf8(text)) return 0;  // the connector refuses such text before
  auto once = connect(text);
  if (once) {
    auto twice = connect(*once);
    if (!twice || *twice != *once) __builtin_trap();
  }
  check_credentials_entry(text);
  return 0;
}
