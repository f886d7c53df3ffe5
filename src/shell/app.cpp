/*
 * Starts the program, runs it as a command-line call or as a desktop window, and ends the process
 * with an exit code. It builds one long-lived runtime object, fills a set of services that point
 * into it, and gives those to the command router, which serves both modes. Both modes let running
 * local operations finish before their code is returned. The order of construction matters,
 * because later parts keep references to earlier ones.
 */
#include "shell/app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "agents/installation_precheck.h"
#include "agents/local_dispatcher.h"
#include "build_settings.h"
#include "config/app_context.h"
#include "config/program_version.h"
#include "platform/application_launcher.h"
#include "platform/desktop_runtime.h"
#include "platform/installer_start.h"
#include "platform/known_folders.h"
#include "platform/terminal.h"
#include "platform/thread_with_stack.h"
#include "shell/app_lifecycle.h"
#include "shell/archive_install.h"
#include "shell/closing.h"
#include "shell/command_line.h"
#include "shell/command_router.h"
#include "shell/data_dir_resolution.h"
#include "shell/desktop_config.h"
#include "shell/engine_wiring.h"
#include "shell/setup.h"
#include "shell/update_key.h"
#include "shell/updates.h"

namespace tavro::shell {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Lives for the whole process. When the window closes, the local operations
// still running are waited for (see closing.h); other commands end with the process.
struct ShellRuntime {
  StateRegistry registry;
  platform::TaskPool workers{"workers"};
  platform::TaskPool blocking{"blocking"};
  config::AppContext context;
  // Empty until run fills them: the engine comes first because the local handlers are built from a
  // reference to it, and the router last because it takes over the finished services.
  std::unique_ptr<engine::EngineContext> engine;
  agents::LocalOperationHandlers local_handlers;
  std::unique_ptr<ProcessLifecycle> lifecycle;
  std::unique_ptr<CommandRouter> router;
};

config::AppContext build_context_or_exit() {
  // Empty until the thread has stored something, which keeps a missing result apart from a failed
  // one.
  std::optional<Result<config::AppContext>> built;
  // The lambda may write to a local by reference because the call returns only after the work has
  // ended.
  if (!platform::run_on_thread_with_stack(kContextThreadStack, [&] { built.emplace(config::build_app_context()); })) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    std::exit(101);
  }
  if (!built || !*built) {
    std::cerr << "Tavro could not build its application context: " << (built ? built->error() : "no result") << "\n";
    std::exit(101);
  }
  // The first star opens the optional and the second the result; both were checked above.
  return std::move(**built);
}

}  // namespace

int run(int argc, char** argv) {
  // Never deleted: the destructors of its pools would join every thread and could wait on a
  // blocked task, and lambdas and services below keep plain pointers into it.
  auto* runtime = new ShellRuntime();  // see ShellRuntime
  // Registered first, because the activity gate is later fetched from this object.
  runtime->registry.manage(std::make_shared<Updates>());
  runtime->context = build_context_or_exit();
  use_update_key_of_build(runtime->context);
  runtime->lifecycle = std::make_unique<ProcessLifecycle>(std::vector<std::string>(argv, argv + argc));

  // A copy, since the lambdas below capture it by value and so do not depend on the context.
  const std::string identifier = runtime->context.identifier;
  const DataDirResolver resolve_data_dir =
      resolve_data_dir_once([identifier] { return platform::app_data_dir(identifier); });

  ShellServices services;
  services.context = &runtime->context;
  services.registry = &runtime->registry;
  services.workers = &runtime->workers;
  services.blocking = &runtime->blocking;
  services.data_dir = resolve_data_dir;
  services.opener = &platform::system_opener();
  services.folder_picker = &platform::system_folder_picker();
  services.site_origin = build::kSiteOrigin;
  services.alliance_path = build::kAlliancePath;
  services.updater.extra_ca_file = build::kExtraCaFile;
  services.catalogues = {build::kNpmRegistryOrigin, build::kGithubApiOrigin, build::kStoreCatalogOrigin,
                         build::kExtraCaFile};
  services.updater.installer = &platform::system_installer_starter();
  services.updater.lifecycle = runtime->lifecycle.get();
  services.updater.executable = platform::running_executable();
  // Leaves out the program's name: with argc 3 it copies argv[1] and argv[2]. The min keeps the
  // range empty and valid when argc is 0.
  services.updater.arguments.assign(argv + std::min(argc, 1), argv + argc);
  services.user_home = &platform::profile_dir;
  runtime->engine = std::make_unique<engine::EngineContext>(program_engine_context(&platform::profile_dir));
  runtime->local_handlers = agents::program_local_operation_handlers(
      *runtime->engine, build::kGatewayOrigin,
      {platform::system_terminal(),
       platform::system_application_launcher(),
       platform::system_opener(),
       {build::kCodexCliDownloadOrigin, build::kCodexDesktopDownloadOrigin, build::kClaudeCliDownloadOrigin,
        build::kClaudeDesktopDownloadOrigin, build::kKimiCodeDownloadOrigin, build::kDeepSeekHarnessDownloadOrigin}},
      {build::kIdentifier, build::kWorkBuddyDownloadUrl}, agents::system_agent_environment());
  // Captures the runtime pointer, so the handlers are looked up at each call instead of being
  // copied.
  services.dispatch_local = [runtime](const std::string& operation, const agents::LocalRequest& request,
                                      const std::filesystem::path& data_dir) {
    return agents::dispatch_local_operation(runtime->local_handlers, operation, request, data_dir);
  };
  services.check_agent_installed = [](const agents::LocalRequest& request) {
    return agents::check_agent_installed(request.payload, agents::system_agent_environment());
  };
  // The services are moved away here, so everything they need must be set above this line.
  runtime->router = std::make_unique<CommandRouter>(std::move(services));
  const auto gate = runtime->registry.get<Updates>()->activity_gate;
  // A code means the arguments were handled as a command, and no window is built. Without one, the
  // start goes on to the desktop.
  if (const auto code = run_command_line_mode(argc, argv, *runtime->router)) {
    let_running_operations_finish(gate, kClosingGrace);
    return *code;
  }

  platform::DesktopConfig desktop;
  desktop.window = window_spec(runtime->context.window);
  desktop.page = page_source(runtime->context);
  desktop.options = platform::parse_desktop_options(argc, argv);
  // Stored now and run later with the desktop app, so it captures values and the runtime pointer,
  // never references to locals of this function.
  desktop.setup = [runtime, resolve_data_dir, identifier](platform::DesktopApp& app) -> Status {
    SetupEnv env;
    env.data_dir = resolve_data_dir;
    env.identifier = identifier;
    env.registry = &runtime->registry;
    env.err = &std::cerr;
    env.gateway.origin = build::kGatewayOrigin;
    env.gateway.extra_ca_file = build::kExtraCaFile;
    TAVRO_TRY(setup_app(app, env));
    // An update is complete once its new version has come this far.
    runtime->blocking.spawn([] { finish_archive_install(platform::running_executable()); });
    // The task queued above is not waited for, so success here says nothing about how finishing
    // the install went.
    return Status{};
  };
  desktop.handle_command = [runtime](platform::Invocation invocation) {
    return (*runtime->router)(std::move(invocation));
  };

  auto app = platform::build_desktop_app(std::move(desktop));
  if (!app) {
    std::cerr << "Tavro desktop runtime failed: " << app.error() << "\n";
    // A desktop runtime that cannot be built gives 101, as a failed context does; a failed run
    // gives 1 below.
    return 101;
  }
  auto status = (*app)->run();
  // The window is gone; an apply or restore still running finishes first.
  let_running_operations_finish(gate, kClosingGrace);
  // Looked at only after the wait, so running operations get their time even when the run failed.
  if (!status) {
    std::cerr << "Tavro could not start: " << status.error() << "\n";
    return 1;
  }
  return 0;
}

namespace {

int print_version() {
  std::cout << config::program_version() << "\n";
  return 0;
}

}  // namespace

// Only a lone "--version" counts; with a further argument the program starts normally. Testing
// argc first keeps argv[1] valid.
bool asks_for_version(int argc, char** argv) { return argc == 2 && std::string_view(argv[1]) == "--version"; }

void app_main(int argc, char** argv) {
  // The version is told before anything starts, so that it can be asked anywhere
  // (the self-update asks a new version's program before it switches to it).
  const int code = asks_for_version(argc, argv) ? print_version() : run(argc, argv);
  // The exit below need not flush buffered output, so the C++ streams and then all C streams are
  // flushed by hand.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // Ends the process without running destructors or exit handlers, so threads still at work in the
  // pools cannot hold it up or meet destroyed objects.
  std::_Exit(code);
}

}  // namespace tavro::shell
