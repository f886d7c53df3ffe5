/*
 * Turns a JSON payload into a LocalRequest and a request back into one JSON value.
 */
#include "support/local_request_of.h"

#include <string>

#include "core/unicode.h"

namespace tavro::testing {

agents::LocalRequest request_of(const Json& payload) {
  agents::LocalRequest request{payload, std::nullopt};
  if (!payload.is_object()) return request;
  const auto home = payload.find("home");
  // The type is tested before get_ref, which throws on a non-string; a home of 5 or of blanks
  // leaves request.home empty.
  if (home != payload.end() && home->is_string() && !unicode::is_blank(home->get_ref<const std::string&>())) {
    request.home = std::filesystem::path(home->get_ref<const std::string&>());
  }
  return request;
}

Json handed_on(const agents::LocalRequest& request) {
  Json payload = request.payload;
  if (request.home) payload["home"] = unicode::lossy_utf8(request.home->native());
  return payload;
}

}  // namespace tavro::testing
