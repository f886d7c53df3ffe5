/*
 * Gathers the build constants, the running version and the embedded page data into one AppContext,
 * returned by value. Fields not assigned here, such as the window settings and the updater's
 * install mode, keep the defaults of their declarations. No step reports an error, so the Result
 * carries a context.
 */
#include "config/app_context.h"

#include "build_settings.h"
#include "config/embedded_assets.h"
#include "config/program_version.h"

namespace tavro::config {

std::string configured_content_security_policy() {
  // Resource kinds without a directive of their own, such as media, fall back to default-src.
  return "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; connect-src ipc: http://ipc.localhost";
}

Result<AppContext> build_app_context() {
  AppContext context;
  context.version = std::string(program_version());
  context.identifier = build::kIdentifier;
  context.previous_identifier = build::kPreviousIdentifier;
  context.updater.endpoints = {std::string(build::kSiteOrigin) + "/downloads/connect/windows/latest.json"};
  context.updater.pubkey = build::kUpdatePubkey;
  // The framework's own page commands granted to `main`; none of the updater's.
  context.capabilities = {"core:app:default",  "core:event:default",   "core:image:default",
                          "core:menu:default", "core:path:default",    "core:resources:default",
                          "core:tray:default", "core:webview:default", "core:window:default"};
  context.content_security_policy = configured_content_security_policy();
  context.assets = embedded_assets();
  context.script_hash_source = bridge_script_hash_source();
  return context;
}

}  // namespace tavro::config
