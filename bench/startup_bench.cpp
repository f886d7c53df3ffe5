// Start-up to the page's first paint, and the resident memory after load, of the
// program's window side by side with a bare WebKitGTK window loading the same page.
//
//   startup_bench [rounds]      runs both, alternating, and prints the medians
//   (run it under a display, e.g. tests/e2e/with-xvfb.sh build/bench/startup_bench;
//   in a test build the program trusts the test CA, which the test run makes:
//   ctest -R test_tls_material first)
//
// Each measurement is a fresh process. Both serve the embedded page with one extra
// script that reports once the page's content has painted.
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "platform/desktop_runtime.h"
#include "platform/thread_with_stack.h"
#include "shell/desktop_config.h"
#include "shell/setup.h"

namespace {

// Polls every millisecond until #root has a child, then waits two animation frames: a frame's
// callbacks run before that frame is painted, so only the second callback can follow the painting
// of the content. window.__TAVRO__ selects the channel; where it is absent, the report goes to the
// "bench" message handler that run_bare registers.
constexpr const char* kReportScript = R"(
(function () {
  function report() {
    if (window.__TAVRO__) window.__TAVRO__.invoke('bench_painted', {});
    else window.webkit.messageHandlers.bench.postMessage('painted');
  }
  function check() {
    var root = document.getElementById('root');
    if (root && root.childElementCount > 0) requestAnimationFrame(function () { requestAnimationFrame(report); });
    else setTimeout(check, 1);
  }
  check();
})();
)";

// The page with the reporting script added at the end of its body.
tavro::platform::PageSource bench_page(const tavro::config::AppContext& context) {
  auto page = tavro::shell::page_source(context);
  // Copied before page.serve is replaced, so the wrapper calls the page's own function and not
  // itself.
  auto serve = page.serve;
  page.serve = [serve](std::string_view path) -> std::optional<tavro::platform::ServedFile> {
    if (path == "/__bench.js") return tavro::platform::ServedFile{kReportScript, "text/javascript"};
    auto file = serve(path);
    if (file && file->content_type == "text/html") {
      // The last closing tag is taken, since the text could also occur earlier, in a script.
      // Without one the page is served unchanged and nothing reports the paint.
      const auto at = file->bytes.rfind("</body>");
      if (at != std::string::npos) file->bytes.insert(at, "<script src=\"/__bench.js\"></script>");
    }
    return file;
  };
  return page;
}

// Resident memory of this process and all its descendants (the web and network processes).
long tree_rss_kb() {
  std::map<int, int> parent;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only the all-digit entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process may end between the listing and this read; it is then left out.
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may itself hold blanks or parentheses, so fields
    // are counted from the last one. "42 (a b) S 7 ..." leaves "S 7 ...", which gives state S and
    // parent 7.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid;
    rest >> state >> ppid;
    parent[std::stoi(name)] = ppid;
  }
  auto descends = [&](int pid) {
    // Climbs from pid towards the root, starting with pid itself, so this process counts too. A
    // parent that was not listed becomes 0 and ends the climb; the count() test keeps operator[]
    // from adding entries to the map that the loop below is walking.
    for (int p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (p == getpid()) return true;
    }
    return false;
  };
  long total = 0;
  for (const auto& [pid, _] : parent) {
    if (!descends(pid)) continue;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      // stol skips the padding and stops before the "kB" unit. The sum is of resident sizes, so a
      // page shared by two processes counts twice.
      if (line.rfind("VmRSS:", 0) == 0) total += std::stol(line.substr(6));
    }
  }
  return total;
}

// Writes the two lines that measure reads, in its order: "painted" at once, the memory figure 300
// ms later. Standard output is a pipe here and so fully buffered; without the flush after
// "painted" the line would arrive late and the settling time would count as start-up.
void report_and_quit() {
  // Let the page settle a moment so the memory figure is the loaded state.
  g_timeout_add(
      300,
      [](gpointer) -> gboolean {
        std::printf("%ld\n", tree_rss_kb());
        std::fflush(stdout);
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  std::printf("painted\n");
  std::fflush(stdout);
}

int run_framework() {
  tavro::config::AppContext context;
  tavro::platform::run_on_thread_with_stack(8 << 20, [&] { context = *tavro::config::build_app_context(); });
  tavro::shell::StateRegistry registry;
  // The process id in the name gives concurrent or successive runs separate folders.
  const auto data_dir = std::filesystem::temp_directory_path() / ("tavro-bench-" + std::to_string(getpid()));
  tavro::platform::DesktopConfig desktop;
  desktop.window = tavro::shell::window_spec(context.window);
  desktop.page = bench_page(context);
  // The callbacks hold references to context, registry and data_dir. These locals are declared
  // before app, so they are destroyed after it.
  desktop.setup = [&](tavro::platform::DesktopApp& app) {
    tavro::shell::SetupEnv env;
    env.data_dir = [&] { return tavro::Result<std::filesystem::path>(data_dir); };
    env.registry = &registry;
    env.err = &std::cerr;
    // The gateway state is built as the program builds it: its origin and CA come
    // from the build.
    env.identifier = context.identifier;
    env.gateway.origin = tavro::build::kGatewayOrigin;
    env.gateway.extra_ca_file = tavro::build::kExtraCaFile;
    return tavro::shell::setup_app(app, env);
  };
  desktop.handle_command = [](tavro::platform::Invocation invocation) {
    if (invocation.command != "bench_painted") return false;
    invocation.responder->resolve("null");
    // Runs the report from the main loop, after this handler has returned, rather than inside the
    // page's call.
    g_idle_add(
        [](gpointer) -> gboolean {
          report_and_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return true;
  };
  auto app = tavro::platform::build_desktop_app(std::move(desktop));
  if (!app) {
    std::cerr << "the window could not be built: " << app.error() << "\n";
    return 1;
  }
  const tavro::Status ran = (*app)->run();
  if (!ran) std::cerr << "the program's setup failed: " << ran.error() << "\n";
  return ran.ok() ? 0 : 1;
}

int run_bare() {
  gtk_init(nullptr, nullptr);
  static tavro::config::AppContext context = *tavro::config::build_app_context();
  // Static, because the scheme handler below is a plain function pointer and cannot capture; it
  // reaches page by name.
  static tavro::platform::PageSource page = bench_page(context);
  WebKitWebContext* web_context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(
      web_context, "tavro",
      [](WebKitURISchemeRequest* request, gpointer) {
        auto file = page.serve(webkit_uri_scheme_request_get_path(request));
        // The stream owns a copy of the bytes, freed with g_free, because file is gone when this
        // callback returns while WebKit may still be reading. The request keeps its own reference
        // to the stream, so ours is dropped below.
        GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(file->bytes.data(), file->bytes.size()),
                                                                   static_cast<gssize>(file->bytes.size()), g_free);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(file->bytes.size()),
                                         file->content_type.c_str());
        g_object_unref(stream);
      },
      nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive unheard. The "bench"
  // detail must match the registered name and the one in kReportScript.
  g_signal_connect(content, "script-message-received::bench",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) { report_and_quit(); }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_size_request(GTK_WIDGET(view), 980, 701);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // At this zoom the 980 by 701 view gives the page about 1,307 by 935 CSS pixels to lay out.
  webkit_web_view_set_zoom_level(view, 0.75);
  webkit_web_view_load_uri(view, "tavro://localhost/index.html");
  gtk_widget_show_all(window);
  // Returns once report_and_quit has printed the memory figure and called gtk_main_quit.
  gtk_main();
  return 0;
}

struct Sample {
  double painted_ms = 0;
  long rss_kb = 0;
};

// Starts this same binary again in the given mode. The clock runs from before the fork until the
// first line arrives, so process creation and loading are part of painted_ms. Answers false if
// either line is missing.
bool measure(const char* self, const char* mode, Sample& sample) {
  int out[2];
  if (pipe(out) != 0) return false;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(self, self, mode, static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and buffered output inherited
    // from the parent, which then reads end of file.
    _exit(127);
  }
  // While the parent held a write end open, a child that died early would never show as end of
  // file, and fgets would block.
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  char line[128];
  bool ok = false;
  if (std::fgets(line, sizeof line, lines) != nullptr && std::strncmp(line, "painted", 7) == 0) {
    sample.painted_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Waits out the settling time, after painted_ms has been taken.
    ok = std::fgets(line, sizeof line, lines) != nullptr;
    if (ok) sample.rss_kb = std::atol(line);
  }
  std::fclose(lines);
  int status = 0;
  // Reaps the child, so that it has ended before the next measurement starts.
  waitpid(child, &status, 0);
  return ok;
}

// The page's script and style sheet, as embedded (Brotli) and as served.
void print_bundle_sizes() {
  std::printf("%-28s %12s %12s\n", "page bundle", "compressed", "served");
  for (const auto& asset : tavro::config::embedded_assets()) {
    if (!asset.key.ends_with(".js") && !asset.key.ends_with(".css")) continue;
    const auto served = tavro::config::decompress_asset(asset);
    std::printf("%-28s %10zu B %10zu B\n", std::string(asset.key.substr(asset.key.rfind('.'))).c_str(), asset.size,
                served ? served->size() : 0);
  }
}

// Takes a copy to sort. An even count gives the upper of the two middle values: of four, the third
// smallest.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The two mode flags are what measure passes to its children; any other first argument is read
  // as the number of rounds, and text that is no number becomes 0 and is raised to 1.
  if (argc > 1 && std::strcmp(argv[1], "--framework") == 0) return run_framework();
  if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return run_bare();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::vector<double> framework_ms, bare_ms, framework_rss, bare_rss;
  // Alternating the two within each round spreads a drift in the machine's load over both.
  for (int i = 0; i < rounds; ++i) {
    Sample f, b;
    if (!measure(argv[0], "--framework", f)) {
      std::cerr << "the program's measurement failed (its own error is printed above)\n";
      return 1;
    }
    if (!measure(argv[0], "--bare", b)) {
      std::cerr << "the bare window's measurement failed (its own error is printed above)\n";
      return 1;
    }
    framework_ms.push_back(f.painted_ms);
    bare_ms.push_back(b.painted_ms);
    framework_rss.push_back(static_cast<double>(f.rss_kb));
    bare_rss.push_back(static_cast<double>(b.rss_kb));
  }
  const double fm = median(framework_ms), bm = median(bare_ms);
  const double fr = median(framework_rss), br = median(bare_rss);
  std::printf("median of %d rounds\n%-28s %12s %12s\n", rounds, "measure", "program", "bare");
  std::printf("%-28s %12.1f %12.1f\n", "start-up to first paint (ms)", fm, bm);
  std::printf("%-28s %12.0f %12.0f\n", "resident after load (KiB)", fr, br);
  // The ratio of the two medians, not the median of each round's ratio. It is printed beside the
  // target but does not affect the exit code.
  std::printf("ratio start-up to first paint (program / bare): %.3f\n", fm / bm);
  std::printf("ratio resident after load (program / bare): %.3f\n", fr / br);
  std::printf("target: start-up within 1.25, memory within 1.15\n");
  print_bundle_sizes();
  return 0;
}
