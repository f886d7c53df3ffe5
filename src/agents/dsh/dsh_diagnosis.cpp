/*
 * Turns one detection answer into a list of checks and an overall verdict. The detection runs
 * first and its error is passed on; the report builder then takes nothing but the JSON, so an
 * answer already in hand can be reported on directly. Missing members become false or null instead
 * of stopping the report.
 */
#include "agents/dsh/dsh_diagnosis.h"

#include "agents/agent_diagnosis.h"
#include "agents/agent_ids.h"
#include "agents/dsh/dsh_detection.h"

namespace tavro::agents::dsh {
namespace {

bool is_true(const Json& object, const char* key) {
  const auto found = object.find(key);
  // The type is tested before the value is read, so the string "true" or the number 1 counts as
  // false.
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

Json member_or_null(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() ? *found : Json(nullptr);
}

// The reason detection gave for the route not being in force, when it gave one.
std::string tavro_message(const Json& detection) {
  const auto warnings = detection.find("warnings");
  if (warnings != detection.end() && warnings->is_array() && !warnings->empty() && warnings->front().is_string()) {
    return warnings->front().get<std::string>();
  }
  // Also used when the route is off without a warning, as with a disabled profile, so the outcome
  // is in ok and not in this text.
  return "Tavro provider is active";
}

}  // namespace

Json dsh_diagnose_report(const Json& detection) {
  Json checks = Json::array();
  checks.push_back(agent_check(detection));
  checks.push_back(Json{{"id", "config"},
                        {"message", "DeepSeek Harness profile exists"},
                        {"ok", is_true(detection, "configExists")},
                        {"path", member_or_null(detection, "configPath")}});
  checks.push_back(
      Json{{"id", "tavro"}, {"message", tavro_message(detection)}, {"ok", is_true(detection, "connected")}});
  const auto home = detection.find("home");
  return Json{{"agentId", kDeepSeekHarness},
              {"checks", std::move(checks)},
              {"detection", detection},
              {"home", home != detection.end() && home->is_string() ? *home : Json(nullptr)},
              {"ok", is_true(detection, "available") && is_true(detection, "connected")}};
}

Result<Json> diagnose_dsh(const LocalRequest& request, std::string_view gateway_origin,
                          const AgentEnvironment& environment) {
  TAVRO_ASSIGN(const Json detection, detect_dsh(request, gateway_origin, environment));
  return dsh_diagnose_report(detection);
}

}  // namespace tavro::agents::dsh
