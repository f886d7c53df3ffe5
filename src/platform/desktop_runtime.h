// Building and running the desktop application: one window with a web view that
// shows the embedded page, the page bridge, and the setup hook.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/desktop.h"

namespace tavro::platform {

struct WindowSpec {
  std::string label = "main";
  std::string url = "index.html";  // the page among the served files
  std::string title;
  int width = 800;  // logical pixels of the content area
  int height = 600;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool create = true;
};

// One file served to the page.
struct ServedFile {
  std::string bytes;
  std::string content_type;
};

struct PageSource {
  // The file for a request path ("/", "/assets/x.js", ...).
  std::function<std::optional<ServedFile>(std::string_view path)> serve;
  // The content-security policy sent with every HTML page.
  std::string content_security_policy;
};

struct DesktopOptions {
  bool automation = false;  // only a test build can set it
};

struct DesktopConfig {
  WindowSpec window;
  PageSource page;
  DesktopOptions options;
  std::function<Status(DesktopApp&)> setup;        // run once, before any command
  std::function<bool(Invocation)> handle_command;  // false: not a command of the program
};

class DesktopRuntime {
 public:
  virtual ~DesktopRuntime() = default;
  // Runs the setup hook, then the event loop until the window closes. Fails with
  // the hook's error (then no event loop runs).
  virtual Status run() = 0;
};

// Builds the application: the windows are created (hidden when so configured) and
// the page starts loading.
Result<std::unique_ptr<DesktopRuntime>> build_desktop_app(DesktopConfig config);

// Reads the program's own command-line switches. A release build knows none.
DesktopOptions parse_desktop_options(int argc, char** argv);

// The policy as served: the configured directives plus a script-src that admits
// the page origin and the bridge script's hash source.
std::string served_content_security_policy(std::string_view configured, std::string_view script_hash_source);

}  // namespace tavro::platform
