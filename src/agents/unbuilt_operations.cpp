/*
 * Answers each DeepSeek Harness operation with a failed result and ignores the payload. The error
 * code is the same throughout; only the start of the message differs.
 */
#include "agents/unbuilt_operations.h"

#include <string_view>

#include "core/local_error.h"

namespace tavro::agents::unbuilt {
namespace {

// `what` becomes the subject of the message, as in "Launching DeepSeek Harness is not available in
// this build".
Result<Json> unavailable(std::string_view what) {
  return fail(local_error("unavailable", std::string(what) + " is not available in this build"));
}

}  // namespace


Result<Json> deepseek_harness_detect(const Json&) { return unavailable("Detecting DeepSeek Harness"); }
Result<Json> deepseek_harness_launch(const Json&) { return unavailable("Launching DeepSeek Harness"); }
Result<Json> deepseek_harness_download(const Json&) { return unavailable("The DeepSeek Harness download page"); }
Result<Json> deepseek_harness_diagnose(const Json&) { return unavailable("Diagnosing DeepSeek Harness"); }
Result<Json> deepseek_harness_preview(const Json&) { return unavailable("Previewing a DeepSeek Harness connection"); }


}  // namespace tavro::agents::unbuilt
