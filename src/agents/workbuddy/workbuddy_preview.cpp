/*
 * Builds the connection plan in one pass: check the request, read the file, merge into a copy,
 * compare, and register the result with the engine. Each step returns its failure at once, so a
 * plan is registered only after all checks have passed. The change carries the whole new text for
 * the apply, while its readable before and after fields hold only a placeholder and the model ids.
 */
#include "agents/workbuddy/workbuddy_preview.h"

#include <array>

#include "agents/agent_ids.h"
#include "agents/connection_preview.h"
#include "core/ids.h"
#include "core/local_error.h"
#include "core/payload_fields.h"
#include "engine/backup_access.h"
#include "engine/config_read.h"
#include "engine/plan_store.h"

namespace tavro::agents::workbuddy {
namespace {

constexpr std::string_view kHiddenBefore = "(WorkBuddy configuration hidden)";

std::string joined(const std::vector<std::string>& ids) {
  std::string text;
  for (const auto& id : ids) {
    if (!text.empty()) text += ", ";
    text += id;
  }
  return text;
}

// The change that writes `text` whole; the old content is never shown, since it
// holds the user's keys.
engine::FileChange models_change(const std::filesystem::path& path, const std::optional<std::string>& current,
                                 std::string text, const std::vector<std::string>& ids) {
  engine::FileChange change;
  change.path = path;
  // The hash stays unset when the file does not exist, which keeps a missing file apart from an
  // empty one.
  if (current) change.before_hash = sha256_hex(*current);
  // The hash must be taken before the text is moved into the change's content below.
  change.after_hash = sha256_hex(text);
  change.before = current ? std::string(kHiddenBefore) : std::string("(new file)");
  change.after = "Tavro Chat Completions models: " + joined(ids);
  change.content = engine::WholeContent{std::move(text)};
  return change;
}

}  // namespace

Result<Json> preview_workbuddy_connection(const WorkBuddyPreviewContext& context, const LocalRequest& request) {
  const Json& payload = request.payload;
  TAVRO_ASSIGN(const std::filesystem::path home, validated_home(request));
  TAVRO_ASSIGN(const std::string model, required_payload_str(payload, "model"));
  TAVRO_ASSIGN(const std::string api_key, required_payload_str(payload, "apiKey"));
  TAVRO_TRY(check_api_key(api_key));
  TAVRO_ASSIGN(const std::vector<std::string> ids, validate_model_selection(payload, model));

  const std::filesystem::path path = models_path(home);
  TAVRO_TRY(engine::check_backup_target(path, home));
  TAVRO_ASSIGN(const std::optional<std::string> current, read_config_file(path));
  TAVRO_ASSIGN(const Json document, parse_workbuddy_models(current));
  Json merged = document;
  TAVRO_TRY(merge_workbuddy_models(merged, ids, api_key, context.owner));

  std::vector<engine::FileChange> changes;
  // Documents are compared, not texts, so a file that differs from the merged form only in layout
  // or key order gives a plan without changes. The size and running checks then do not apply
  // either.
  if (merged != document) {
    TAVRO_ASSIGN(std::string text, workbuddy_models_text(merged));
    // The size includes the final line feed; a text of exactly 4194304 bytes still passes.
    if (text.size() > kMaxModelsTextBytes) {
      return fail(local_error("invalid_config", "WorkBuddy models.json exceeds 4 MiB"));
    }
    const std::array<std::filesystem::path, 1> targets = {path};
    TAVRO_TRY(engine::check_agent_not_running(context.running_agents, home, targets));
    changes.push_back(models_change(path, current, std::move(text), ids));
  }
  engine::mark_credential_changes(changes, api_key);

  return engine::register_plan(
      context.engine,
      engine::new_connection_plan(context.engine, home, std::string(kWorkBuddy), std::move(changes), {}, {}));
}

}  // namespace tavro::agents::workbuddy
