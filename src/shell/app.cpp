#include "shell/app.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "build_settings.h"
#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "platform/desktop_runtime.h"
#include "platform/known_folders.h"
#include "platform/thread_with_stack.h"
#include "shell/command_router.h"
#include "shell/setup.h"
#include "shell/updates.h"

namespace tavro::shell {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Lives for the whole process: commands still running when the window closes are
// never waited for (the process ends under them, as it would on any exit).
struct ShellRuntime {
  StateRegistry registry;
  platform::TaskPool workers{"workers"};
  platform::TaskPool blocking{"blocking"};
  config::AppContext context;
  std::unique_ptr<CommandRouter> router;
};

config::AppContext build_context_or_exit() {
  std::optional<Result<config::AppContext>> built;
  if (!platform::run_on_thread_with_stack(kContextThreadStack, [&] { built.emplace(config::build_app_context()); })) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    std::exit(101);
  }
  if (!built || !*built) {
    std::cerr << "Tavro could not build its application context: " << (built ? built->error() : "no result") << "\n";
    std::exit(101);
  }
  return std::move(**built);
}

platform::WindowSpec window_spec(const config::WindowConfig& window) {
  platform::WindowSpec spec;
  spec.label = window.label;
  spec.url = window.url;
  spec.title = window.title;
  spec.width = window.width;
  spec.height = window.height;
  spec.resizable = window.resizable;
  spec.maximizable = window.maximizable;
  spec.minimizable = window.minimizable;
  spec.closable = window.closable;
  spec.decorations = window.decorations;
  spec.visible = window.visible;
  spec.create = window.create;
  return spec;
}

platform::PageSource page_source(const config::AppContext& context) {
  platform::PageSource page;
  page.content_security_policy =
      platform::served_content_security_policy(context.content_security_policy, context.script_hash_source);
  page.serve = [&assets = context.assets](std::string_view path) -> std::optional<platform::ServedFile> {
    const config::EmbeddedAsset* asset = config::find_asset(assets, path);
    if (asset == nullptr) return std::nullopt;
    auto bytes = config::decompress_asset(*asset);
    if (!bytes) return std::nullopt;
    return platform::ServedFile{std::move(*bytes), std::string(config::content_type_of(asset->key))};
  };
  return page;
}

}  // namespace

int run(int argc, char** argv) {
  auto* runtime = new ShellRuntime();  // see ShellRuntime
  runtime->registry.manage(std::make_shared<Updates>());
  runtime->context = build_context_or_exit();

  const std::string identifier = runtime->context.identifier;
  auto resolve_data_dir = [identifier] { return platform::app_data_dir(identifier); };

  ShellServices services;
  services.context = &runtime->context;
  services.registry = &runtime->registry;
  services.workers = &runtime->workers;
  services.blocking = &runtime->blocking;
  services.data_dir = resolve_data_dir;
  services.dispatch_local = [](const std::string&, const Json&, const std::filesystem::path&) -> Result<Json> {
    return fail(std::string("unavailable: Local operations are not available in this build"));
  };
  runtime->router = std::make_unique<CommandRouter>(std::move(services));

  platform::DesktopConfig desktop;
  desktop.window = window_spec(runtime->context.window);
  desktop.page = page_source(runtime->context);
  desktop.options = platform::parse_desktop_options(argc, argv);
  desktop.setup = [runtime, resolve_data_dir](platform::DesktopApp& app) {
    SetupEnv env;
    env.data_dir = resolve_data_dir;
    env.registry = &runtime->registry;
    env.err = &std::cerr;
    env.gateway.origin = build::kGatewayOrigin;
    env.gateway.extra_ca_file = build::kExtraCaFile;
    return setup_app(app, env);
  };
  desktop.handle_command = [runtime](platform::Invocation invocation) {
    return (*runtime->router)(std::move(invocation));
  };

  auto app = platform::build_desktop_app(std::move(desktop));
  if (!app) {
    std::cerr << "Tavro desktop runtime failed: " << app.error() << "\n";
    return 101;
  }
  auto status = (*app)->run();
  if (!status) {
    std::cerr << "Tavro could not start: " << status.error() << "\n";
    return 1;
  }
  return 0;
}

void app_main(int argc, char** argv) {
  const int code = run(argc, argv);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace tavro::shell
