// Handlers of operations that this build does not have yet. Each answers an
// "unavailable" error naming what is missing; each is replaced, one by one, by the
// real handler in the program's handler table.
#pragma once

#include <string>

#include "core/json.h"
#include "core/result.h"

namespace tavro::agents::unbuilt {


Result<Json> workbuddy_detect(const Json& payload);
Result<Json> workbuddy_launch(const Json& payload);
Result<Json> workbuddy_download(const Json& payload);
Result<Json> workbuddy_diagnose(const Json& payload);
Result<Json> workbuddy_preview(const Json& payload);

}  // namespace tavro::agents::unbuilt
