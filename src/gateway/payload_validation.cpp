#include "gateway/payload_validation.h"

namespace tavro::gateway {

Result<void, GatewayError> validate_payload(std::string_view, const Json&) { return {}; }

}  // namespace tavro::gateway
