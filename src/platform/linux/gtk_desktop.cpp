// The desktop framework on GTK 3 and WebKitGTK: one window, the embedded page
// served under the program's own scheme, and the page bridge. Everything here
// runs on the main thread except Responder and channel calls, which only queue
// scripts for it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <set>

#include "bridge_script.h"
#include "core/ids.h"
#include "platform/bridge_codec.h"
#include "platform/desktop_runtime.h"
#include "platform/linux/automation.h"
#include "platform/preferred_languages.h"

namespace tavro::platform {
namespace {

// Serves as the signal's detail and as the registered name in build; the two must match for
// messages to arrive.
constexpr const char* kMessageHandler = "tavro";

// Scripts for the page, run on the main thread in the order they were queued, so
// every channel message sent before an answer reaches the page before it.
class PageQueue {
 public:
  explicit PageQueue(WebKitWebView* view) : view_(view) {}

  // The page is gone with its window: answers of commands that finish later
  // (the program waits for running operations before it ends) go nowhere.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    scripts_.clear();
  }

  // May be called from any thread. Only the first script after a drain schedules another one: if
  // two arrive before the main loop gets to run, the first schedules and a single drain takes
  // both.
  void post(std::string script) {
    bool schedule = false;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      scripts_.push_back(std::move(script));
      schedule = !scheduled_;
      scheduled_ = true;
    }
    // Done outside the lock: on the main thread g_main_context_invoke may run drain at once, and
    // drain locks the same mutex, which would deadlock.
    if (schedule) g_main_context_invoke(nullptr, &PageQueue::drain, this);
  }

 private:
  static gboolean drain(gpointer self_ptr) {
    auto* self = static_cast<PageQueue*>(self_ptr);
    std::deque<std::string> scripts;
    {
      std::lock_guard lock(self->mutex_);
      // A drain may have been scheduled before the window went away; it must not touch view_ any
      // more.
      if (self->closed_) return G_SOURCE_REMOVE;
      // The swap and the reset of scheduled_ share one lock, so a script posted right after them
      // finds scheduled_ false and asks for its own drain.
      scripts.swap(self->scripts_);
      self->scheduled_ = false;
    }
    for (const auto& script : scripts) {
      webkit_web_view_evaluate_javascript(self->view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
    return G_SOURCE_REMOVE;
  }

  WebKitWebView* view_;
  std::mutex mutex_;
  std::deque<std::string> scripts_;
  bool scheduled_ = false;
  bool closed_ = false;
};

class QueuedChannel final : public ProgressChannel {
 public:
  QueuedChannel(PageQueue* queue, std::uint64_t id) : queue_(queue), id_(id) {}
  bool send(std::string json_text) override {
    queue_->post(channel_message_script(id_, json_text));
    // Says only that the text was handed to the queue, not that the page received it.
    return true;
  }

 private:
  PageQueue* queue_;
  std::uint64_t id_;
};

class QueuedResponder final : public Responder {
 public:
  QueuedResponder(PageQueue* queue, std::uint64_t call_id, std::set<std::uint64_t> channels)
      : queue_(queue), call_id_(call_id), channels_(std::move(channels)) {}

  void resolve(std::string json_text) override { settle(true, json_text); }
  void reject(std::string error_text) override { settle(false, error_text); }
  std::shared_ptr<ProgressChannel> channel(std::uint64_t id) override {
    // Only ids that came with the call are served. Objects made for the same id share the queue,
    // so their messages keep the order in which they were sent.
    if (channels_.count(id) == 0) return nullptr;
    return std::make_shared<QueuedChannel>(queue_, id);
  }

 private:
  void settle(bool ok, const std::string& text) {
    // The first answer wins: resolve and reject may come from different threads, and settled_,
    // changed under the lock, lets one script through and drops the rest.
    std::lock_guard lock(mutex_);
    if (settled_) return;
    settled_ = true;
    queue_->post(settle_script(call_id_, ok, text));
  }

  // Borrowed from GtkDesktop, so the desktop must outlive responders and channels still in use.
  PageQueue* queue_;
  std::uint64_t call_id_;
  std::set<std::uint64_t> channels_;
  std::mutex mutex_;
  bool settled_ = false;
};

class GtkWebviewWindow final : public WebviewWindow {
 public:
  GtkWebviewWindow(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {}
  Status center() override {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    return {};
  }
  Status set_zoom(double factor) override {
    webkit_web_view_set_zoom_level(view_, factor);
    return {};
  }
  Status show() override {
    // Shows the web view inside as well; showing the window alone would leave a view that was
    // never shown hidden.
    gtk_widget_show_all(GTK_WIDGET(window_));
    return {};
  }
  Status set_focus() override {
    gtk_window_present(window_);
    // Presenting raises the window; the grab then directs key presses to the page.
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
  }

 private:
  GtkWindow* window_;
  WebKitWebView* view_;
};

// Goes through two stages: build creates the window and view and starts loading the page, then run
// calls the setup hook, handles the invocations that came early and enters the main loop. The
// callbacks hold a plain pointer to this object, so it must stay at its address.
class GtkDesktop final : public DesktopRuntime, public DesktopApp {
 public:
  explicit GtkDesktop(DesktopConfig config) : config_(std::move(config)), token_(new_uuid_v4()) {}

  Status build();
  Status run() override;
  WebviewWindow* get_webview_window(std::string_view label) override {
    return label == config_.window.label && window_wrapper_ ? window_wrapper_.get() : nullptr;
  }

 private:
  static void serve_page(WebKitURISchemeRequest* request, gpointer self);
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer);
  // Answers the view's create signal with null, so no new view is made even where decide_policy
  // was not asked.
  static GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_window_destroyed(GtkWidget*, gpointer self);
  void handle(BridgeEnvelope envelope);

  DesktopConfig config_;
  // New for each desktop. build writes it into the bridge script, and on_message passes it to
  // decode_envelope to recognize messages from that script.
  std::string token_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<GtkWebviewWindow> window_wrapper_;
  std::unique_ptr<PageQueue> queue_;
  bool setup_done_ = false;
  std::deque<BridgeEnvelope> early_;  // invocations that arrived before the setup hook finished
};

// The window manager's functions for the window: all but those its settings take
// away. GTK takes resizing away through the size hints alone, and maximizing not
// at all, so both are also removed from the functions the window manager offers.
GdkWMFunction window_functions(const WindowSpec& spec) {
  // For a window neither resizable nor maximizable, removed is 2 | 16 = 18; with GDK_FUNC_ALL,
  // which is 1, the result is 19: everything but those two.
  int removed = 0;
  if (!spec.resizable) removed |= GDK_FUNC_RESIZE;
  if (!spec.maximizable) removed |= GDK_FUNC_MAXIMIZE;
  if (!spec.minimizable) removed |= GDK_FUNC_MINIMIZE;
  if (!spec.closable) removed |= GDK_FUNC_CLOSE;
  // With GDK_FUNC_ALL set, the other bits name the functions that are not offered.
  return static_cast<GdkWMFunction>(removed == 0 ? GDK_FUNC_ALL : GDK_FUNC_ALL | removed);
}

// Runs after GTK's own realize, which sets the functions of a window that cannot
// be closed: this one states them all.
void set_window_functions(GtkWidget* window, gpointer functions) {
  gdk_window_set_functions(gtk_widget_get_window(window), static_cast<GdkWMFunction>(GPOINTER_TO_INT(functions)));
}

void GtkDesktop::serve_page(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkDesktop*>(self_ptr);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = self->config_.page.serve(path != nullptr ? path : "/");
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    // Finishing the request with an error does not take ownership of it.
    g_error_free(error);
    return;
  }
  // g_bytes_new copies the data, since WebKit may read the stream after file has gone out of
  // scope.
  GBytes* bytes = g_bytes_new(file->bytes.data(), file->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->bytes.size()));
  webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The comparison is exact, so page.serve must name the type as plain text/html for the policy to
  // be sent.
  if (file->content_type == "text/html") {
    soup_message_headers_append(headers, "Content-Security-Policy", self->config_.page.content_security_policy.c_str());
  }
  soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request keeps its own references; these give back the ones taken here.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Only the program's own page may be shown, in any frame; new windows never open.
gboolean GtkDesktop::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && is_own_page_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      // FALSE leaves other decisions, such as those about responses, to WebKit's default; TRUE
      // above says the matter is settled.
      return FALSE;
  }
}

void GtkDesktop::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self_ptr) {
  auto* self = static_cast<GtkDesktop*>(self_ptr);
  // A message passes three gates in turn: the view must show the program's own page, the value
  // must be a string, and decode_envelope must accept it with the token.
  const char* uri = webkit_web_view_get_uri(self->view_);
  if (uri == nullptr || !is_own_page_uri(uri)) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  auto envelope = decode_envelope(text != nullptr ? text : "", self->token_);
  g_free(text);
  if (!envelope) return;  // not from the bridge of this page: nothing to answer
  if (!self->setup_done_) {
    self->early_.push_back(std::move(*envelope));
    return;
  }
  self->handle(std::move(*envelope));
}

void GtkDesktop::on_window_destroyed(GtkWidget*, gpointer self_ptr) {
  // The queue closes first, so scripts from commands that finish later no longer reach the view.
  // Leaving the main loop then lets run return.
  static_cast<GtkDesktop*>(self_ptr)->queue_->close();
  gtk_main_quit();
}

void GtkDesktop::handle(BridgeEnvelope envelope) {
  auto responder = std::make_shared<QueuedResponder>(queue_.get(), envelope.id, envelope.channels);
  // The call id is known even when the arguments are not usable, so the page still gets a
  // rejection for its call.
  if (envelope.args_error) {
    responder->reject(*envelope.args_error);
    return;
  }
  // Copied because the name is moved into the invocation below and may still be needed for the
  // error text.
  const std::string command = envelope.command;
  Invocation invocation{std::move(envelope.command), std::move(envelope.args), responder, std::move(envelope.headers)};
  // On true the handler keeps its share of the responder and may answer later; false is answered
  // here as an unknown command.
  if (!config_.handle_command(std::move(invocation))) responder->reject(unknown_command_error(command));
}

Status GtkDesktop::build() {
  // Comes before the other GTK calls, and reports a missing display where gtk_init would end the
  // program.
  if (!gtk_init_check(nullptr, nullptr)) return fail(std::string("cannot open the display"));

  WebKitWebContext* context = webkit_web_context_get_default();
  const char* language = std::getenv("LANGUAGE");
  const char* lang = std::getenv("LANG");
  const auto languages = preferred_languages(language ? language : "", lang ? lang : "");
  if (!languages.empty()) {
    // WebKit expects a list that ends in null. The pointers borrow from languages, which lives
    // through the call.
    std::vector<const char*> list;
    for (const auto& tag : languages) list.push_back(tag.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
  }
  const std::string scheme(kPageScheme);
  // Registered before the page is loaded. WebKit keeps this as a plain pointer for later requests.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &GtkDesktop::serve_page, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can slip by in between.
  g_signal_connect(content, (std::string("script-message-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(&GtkDesktop::on_message), this);
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
  const std::string script = bridge_script_with_token(kBridgeScript, token_);
  const std::string own_pages = std::string(kPageOrigin) + "/*";
  const char* allow_list[] = {own_pages.c_str(), nullptr};
  // The script, and the token with it, goes only into the top frame of the program's own pages,
  // and runs before the page's own scripts so that they find the bridge ready.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  // These properties can be set only at construction, so they cannot move to later calls.
  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                   "is-controlled-by-automation", config_.options.automation ? TRUE : FALSE, nullptr));
  // The view holds its own reference by now.
  g_object_unref(content);
  if (config_.options.automation) linux_desktop::allow_automation(context, view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkDesktop::decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&GtkDesktop::refuse_new_window), this);
  // Files dropped on the window are not the page's business, and must never
  // replace it.
  gtk_drag_dest_unset(GTK_WIDGET(view_));

  const WindowSpec& spec = config_.window;
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, spec.title.c_str());
  gtk_window_set_resizable(window_, spec.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window_, spec.decorations ? TRUE : FALSE);
  gtk_window_set_deletable(window_, spec.closable ? TRUE : FALSE);
  // The flags travel inside the pointer value itself, so there is nothing to free.
  g_signal_connect(window_, "realize", G_CALLBACK(&set_window_functions),
                   GINT_TO_POINTER(static_cast<int>(window_functions(spec))));
  // The size is asked of the view, so width and height measure the page without the window's
  // frame. It is a minimum, not a fixed size.
  gtk_widget_set_size_request(GTK_WIDGET(view_), spec.width, spec.height);
  // The window takes over the view's floating reference and destroys the view along with itself.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkDesktop::on_window_destroyed), this);
  // A close asked of the web view (the driver of a test closing the window)
  // closes the window as its close button does.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_window_close), window_);

  // Made before the main loop runs, because on_window_destroyed and handle use queue_ without
  // checking it.
  queue_ = std::make_unique<PageQueue>(view_);
  window_wrapper_ = std::make_unique<GtkWebviewWindow>(window_, view_);
  const std::string page = std::string(kPageOrigin) + "/" + spec.url;
  // Loading begins before run calls the setup hook, so the page may send invocations early; early_
  // keeps them.
  webkit_web_view_load_uri(view_, page.c_str());
  if (spec.visible) gtk_widget_show_all(GTK_WIDGET(window_));
  return {};
}

Status GtkDesktop::run() {
  // If the hook fails, run returns its error without entering the main loop.
  if (config_.setup) TAVRO_TRY(config_.setup(*this));
  setup_done_ = true;
  // Handled in the order of arrival. setup_done_ is already set, so a message arriving from now on
  // goes straight to handle.
  while (!early_.empty()) {
    BridgeEnvelope envelope = std::move(early_.front());
    early_.pop_front();
    handle(std::move(envelope));
  }
  gtk_main();
  return {};
}

}  // namespace

Result<std::unique_ptr<DesktopRuntime>> build_desktop_app(DesktopConfig config) {
  // Placed on the heap before build, which hands its address to GTK and WebKit; moving the pointer
  // afterwards leaves that address unchanged.
  auto desktop = std::make_unique<GtkDesktop>(std::move(config));
  TAVRO_TRY(desktop->build());
  return std::unique_ptr<DesktopRuntime>(std::move(desktop));
}

}  // namespace tavro::platform
