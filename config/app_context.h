// The application context: the whole of the program's configuration, compiled in.
// Built once at start-up, before the application; nothing changes it afterwards.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tavro::config {

struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::string title = "Tavro";
  int width = 980;  // logical pixels of the content area
  int height = 701;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = true;
  bool closable = true;
  bool visible = false;  // the setup hook centres, zooms, shows and focuses it
  bool center = false;
  bool focus = true;
  bool decorations = true;
  bool zoom_hotkeys_enabled = false;
  bool drag_drop_enabled = true;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a two-line minisign public-key file
  bool require_signed_version = true;
  std::string install_mode = "passive";
};

// One embedded page file: its key (path from the site root) and its Brotli bytes.
struct EmbeddedAsset {
  std::string_view key;
  const unsigned char* data;
  std::size_t size;
};

struct AppContext {
  std::string product_name = "Tavro Connect";
  std::string version;
  std::string identifier;
  std::string previous_identifier;
  std::string description = "Tavro desktop agent connection and history migration";
  WindowConfig window;
  UpdaterConfig updater;
  std::vector<std::string> capabilities;  // the framework's own page commands granted to `main`
  // The content-security policy of every page, as configured; the framework adds
  // a script-src that admits the page origin and `script_hash_source`.
  std::string content_security_policy;
  std::vector<EmbeddedAsset> assets;
  std::string script_hash_source;  // "'sha256-<base64>'", the bridge script's hash
};

// The configured directives, in their order.
std::string configured_content_security_policy();

// Builds the context from the constants of the build.
Result<AppContext> build_app_context();

}  // namespace tavro::config
