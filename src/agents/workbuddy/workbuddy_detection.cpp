/*
 * Combines what models.json says with what is installed into one JSON status, which
 * workbuddy_report condenses into three checks. A rejected home or target, or a failed read, ends
 * detection with an error. Content that was read but cannot be interpreted only adds a warning, so
 * the installation is still reported.
 */
#include "agents/workbuddy/workbuddy_detection.h"

#include "agents/agent_ids.h"
#include "agents/desktop_discovery.h"
#include "agents/version_detection.h"
#include "core/unicode.h"
#include "engine/backup_access.h"
#include "engine/config_read.h"

namespace tavro::agents::workbuddy {
namespace {

// The entry that routes WorkBuddy to the gateway: the program's own (marked) one
// first, else any such entry.
const Json* configured_entry(const Json& document, const Json& list, const WorkBuddyOwner& owner) {
  // Remembers the first configured entry as a fallback, while a marked one returns at once even if
  // it stands later in the list. A marked entry that is not configured is skipped.
  const Json* first = nullptr;
  for (const Json& entry : list) {
    if (!is_configured_entry(entry, document, owner)) continue;
    if (is_marked_entry(entry, owner)) return &entry;
    if (first == nullptr) first = &entry;
  }
  return first;
}

// A missing key or a value that is not a boolean counts as false.
bool is_true(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

Json copied_or_null(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? Json(nullptr) : *found;
}

Json check(const char* id, bool ok, const char* message) { return Json{{"id", id}, {"message", message}, {"ok", ok}}; }

}  // namespace

Result<Json> detect_workbuddy(const LocalRequest& request, const WorkBuddyOwner& owner,
                              const AgentEnvironment& environment) {
  TAVRO_ASSIGN(const std::filesystem::path home, validated_home(request));
  const std::filesystem::path path = models_path(home);
  // Comes before the read, so a refused target is never opened here.
  TAVRO_TRY(engine::check_backup_target(path, home));
  TAVRO_ASSIGN(const std::optional<std::string> content, read_config_file(path));

  Json warnings = Json::array();
  Json configured_model = nullptr;
  auto document = parse_workbuddy_models(content);
  // A parse failure is carried over into `list`, so the branch below handles both kinds of failure
  // with one warning.
  auto list = document ? workbuddy_model_list(*document) : Result<const Json*>(document.failure());
  if (!list) {
    warnings.push_back(list.error());
  } else if (*list != nullptr) {
    // A null list pointer means success without a model list: no warning is added and the
    // configured model stays null.
    if (const Json* entry = configured_entry(*document, **list, owner)) {
      // The dereference relies on each entry that is_configured_entry accepts having an id.
      configured_model = std::string(*trimmed_entry_id(*entry));
    }
  }

  const std::optional<std::filesystem::path> exe = detect_desktop_app(kWorkBuddy, environment);
  // "connected" follows from the configured model alone, so it can be true while no application is
  // installed.
  Json status = {
      {"agentId", kWorkBuddy},
      {"available", exe.has_value()},
      {"cliInstalled", false},
      {"configExists", content.has_value()},
      {"configPath", unicode::path_text(path)},
      {"configuredModel", configured_model},
      {"connected", !configured_model.is_null()},
      {"desktopInstalled", exe.has_value()},
      {"home", unicode::path_text(home)},
      {"installPath", exe ? Json(unicode::path_text(*exe)) : Json(nullptr)},
      {"warnings", std::move(warnings)},
  };
  serialize_version_info(desktop_not_installed_version(kWorkBuddy, exe, environment), status);
  return status;
}

// Works from the detection object alone and reads nothing again; keys absent from it become false
// or null.
Json workbuddy_report(const Json& detection) {
  Json config = check("config", is_true(detection, "configExists"), "WorkBuddy model configuration");
  config["path"] = copied_or_null(detection, "configPath");
  Json checks =
      Json::array({check("agent", is_true(detection, "available"), "WorkBuddy installation"), std::move(config),
                   check("tavro", is_true(detection, "connected"), "Tavro model configuration")});
  // Has to be computed before `checks` is moved into the result. One failed check makes the whole
  // report not ok.
  const bool ok = std::all_of(checks.begin(), checks.end(), [](const Json& c) { return c.at("ok").get<bool>(); });
  return Json{{"agentId", kWorkBuddy},
              {"checks", std::move(checks)},
              {"detection", detection},
              {"home", copied_or_null(detection, "home")},
              {"ok", ok}};
}

Result<Json> diagnose_workbuddy(const LocalRequest& request, const WorkBuddyOwner& owner,
                                const AgentEnvironment& environment) {
  TAVRO_ASSIGN(const Json detection, detect_workbuddy(request, owner, environment));
  return workbuddy_report(detection);
}

}  // namespace tavro::agents::workbuddy
