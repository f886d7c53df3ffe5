// Reading any models.json never crashes; a connection merged into it is written
// as text that reads back to the same text (numbers beyond a double become null,
// as in the page), merging it again changes
// nothing, and taking it back out gives the document as it was before (unless
// the file held an entry with the program's mark but no id, which a connection
// drops for good). A user entry added after the connection never blocks that.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "agents/workbuddy/workbuddy_models.h"
#include "agents/workbuddy/workbuddy_restore.h"
#include "core/json.h"

namespace {

namespace wb = tavro::agents::workbuddy;
using tavro::Json;

const wb::WorkBuddyOwner& owner() {
  static const wb::WorkBuddyOwner made = wb::workbuddy_owner("https://gateway.example", "ai.tavro.connect");
  return made;
}

const std::vector<std::string>& ids() {
  static const std::vector<std::string> requested = {"m", "n"};
  return requested;
}

Json& model_list(Json& document) { return document.is_array() ? document : document["models"]; }

bool has_marked_entry_without_id(const Json& document) {
  auto list = wb::workbuddy_model_list(document);
  if (!list || *list == nullptr) return false;
  return std::any_of((*list)->begin(), (*list)->end(), [](const Json& entry) {
    return wb::is_marked_entry(entry, owner()) && !wb::trimmed_entry_id(entry);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto previous = wb::parse_workbuddy_models(text);
  if (!previous) return 0;
  Json applied = *previous;
  if (!wb::merge_workbuddy_models(applied, ids(), "sk-key", owner())) return 0;

  auto written = wb::workbuddy_models_text(applied);
  if (!written || written->back() != '\n') __builtin_trap();
  auto reread = wb::parse_workbuddy_models(*written);
  if (!reread || wb::workbuddy_models_text(*reread).value() != *written) __builtin_trap();
  Json again = applied;
  if (!wb::merge_workbuddy_models(again, ids(), "sk-key", owner()) || again != applied) __builtin_trap();

  Json current = applied;
  if (!wb::remove_workbuddy_models(*previous, applied, current, owner())) __builtin_trap();
  wb::merge_available_models(*previous, applied, current);
  if (!has_marked_entry_without_id(*previous) && current != *previous) __builtin_trap();

  if (text.find("user-later") != std::string::npos) return 0;
  Json edited = applied;
  model_list(edited).push_back(Json{{"id", "user-later"}});
  if (!wb::remove_workbuddy_models(*previous, applied, edited, owner())) __builtin_trap();
  wb::merge_available_models(*previous, applied, edited);
  return 0;
}
