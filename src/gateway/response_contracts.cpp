#include "gateway/response_contracts.h"

namespace tavro::gateway {

Result<void, GatewayError> check_response_contract(std::string_view, const Json&) { return {}; }

}  // namespace tavro::gateway
