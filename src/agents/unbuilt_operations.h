// Handlers of operations that this build does not have yet. Each answers an
// "unavailable" error naming what is missing; each is replaced, one by one, by the
// real handler in the program's handler table.
#pragma once

#include <string>

#include "core/json.h"
#include "core/result.h"

namespace tavro::agents::unbuilt {


Result<Json> deepseek_harness_detect(const Json& payload);
Result<Json> deepseek_harness_launch(const Json& payload);
Result<Json> deepseek_harness_download(const Json& payload);
Result<Json> deepseek_harness_diagnose(const Json& payload);
Result<Json> deepseek_harness_preview(const Json& payload);


}  // namespace tavro::agents::unbuilt
