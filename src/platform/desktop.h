// The desktop web-view framework as the shell sees it: one window with a web view,
// page invocations of named commands, replies and progress channels. The Linux
// implementation stands on GTK and WebKitGTK; nothing outside src/platform knows that.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace tavro::platform {

// A raw-body invocation: the bytes the page passed.
struct RawRequest {
  std::string body;
};

// The headers the page named in the options of a call, in its order, whatever the
// body: a command reads them the same way for raw bytes and for a JSON value.
using PageHeaders = std::vector<std::pair<std::string, std::string>>;

// The page's progress channel of one invocation. Messages and the invocation's
// answer travel in one ordered queue, so every message sent before the answer
// arrives before it.
class ProgressChannel {
 public:
  virtual ~ProgressChannel() = default;
  // False when the message cannot be delivered (the page is gone).
  virtual bool send(std::string json_text) = 0;
};

// The answer of one invocation; callable from any thread, answers once.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string json_text) = 0;
  virtual void reject(std::string error_text) = 0;
  // The channel the page placed in the arguments under this id, or null.
  virtual std::shared_ptr<ProgressChannel> channel(std::uint64_t id) = 0;
};

struct Invocation {
  std::string command;
  std::variant<Json, RawRequest> args;  // a JSON value (normally an object) or a raw body
  std::shared_ptr<Responder> responder;
  PageHeaders headers;
};

// How the page bridge writes a channel inside the JSON arguments.
inline constexpr std::string_view kChannelPrefix = "__TAVRO_CHANNEL__:";

class WebviewWindow {
 public:
  virtual ~WebviewWindow() = default;
  virtual Status center() = 0;
  virtual Status set_zoom(double factor) = 0;
  virtual Status show() = 0;
  virtual Status set_focus() = 0;
};

// The built application as the setup hook sees it.
class DesktopApp {
 public:
  virtual ~DesktopApp() = default;
  virtual WebviewWindow* get_webview_window(std::string_view label) = 0;
};

}  // namespace tavro::platform
