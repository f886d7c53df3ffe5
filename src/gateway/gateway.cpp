/*
 * Turns the settings into one shared Gateway. The HTTP client is built first, so settings it
 * refuses fail the call before a Gateway exists. The store is only moved in, not read, and the
 * session slot keeps its defaults.
 */
#include "gateway/gateway.h"

namespace tavro::gateway {

Result<std::shared_ptr<Gateway>> build_gateway(const GatewaySettings& settings, std::unique_ptr<SessionStore> store) {
  platform::HttpClientSettings client;
  client.origin = settings.origin;
  client.extra_ca_file = settings.extra_ca_file;
  client.user_agent = std::string(kGatewayUserAgent);
  client.total_timeout = settings.total_timeout;
  client.connect_timeout = settings.connect_timeout;
  auto built = platform::make_http_client(std::move(client));
  if (!built) return fail(std::string("static HTTP client configuration"));

  auto gateway = std::make_shared<Gateway>();
  gateway->client = std::move(*built);
  gateway->store = std::move(store);
  gateway->profile_timeout = settings.profile_timeout;
  return gateway;
}

}  // namespace tavro::gateway
