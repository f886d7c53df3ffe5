#include "agents/unbuilt_operations.h"

#include <string_view>

#include "core/local_error.h"

namespace tavro::agents::unbuilt {
namespace {

Result<Json> unavailable(std::string_view what) {
  return fail(local_error("unavailable", std::string(what) + " is not available in this build"));
}

}  // namespace


Result<Json> workbuddy_detect(const Json&) { return unavailable("Detecting WorkBuddy"); }
Result<Json> workbuddy_launch(const Json&) { return unavailable("Launching WorkBuddy"); }
Result<Json> workbuddy_download(const Json&) { return unavailable("The WorkBuddy download page"); }
Result<Json> workbuddy_diagnose(const Json&) { return unavailable("Diagnosing WorkBuddy"); }
Result<Json> workbuddy_preview(const Json&) { return unavailable("Previewing a WorkBuddy connection"); }

}  // namespace tavro::agents::unbuilt
