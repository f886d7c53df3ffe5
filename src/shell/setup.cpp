#include "shell/setup.h"

#include "gateway/dpapi_session_store.h"
#include "gateway/gateway.h"
#include "gateway/legacy_session_files.h"
#include "platform/data_protection.h"

namespace tavro::shell {

Status setup_app(platform::DesktopApp& app, const SetupEnv& env) {
  TAVRO_ASSIGN(const std::filesystem::path data_dir, env.data_dir());

  if (!gateway::remove_legacy_session_files(data_dir)) {
    *env.err << "Tavro could not remove one or more legacy session files.\n";
    env.err->flush();
  }

  std::shared_ptr<platform::DataProtection> protection =
      platform::make_user_data_protection(platform::DataProtectionSettings{env.identifier});
  std::unique_ptr<gateway::SessionStore> store = std::make_unique<gateway::DpapiSessionStore>(data_dir, protection);
  TAVRO_ASSIGN(auto gateway, gateway::build_gateway(env.gateway, std::move(store)));
  env.registry->manage(std::move(gateway));

  platform::WebviewWindow* window = app.get_webview_window("main");
  if (window == nullptr) return fail(std::string("main window unavailable"));
  TAVRO_TRY(window->center());
  TAVRO_TRY(window->set_zoom(kWindowZoom));
  TAVRO_TRY(window->show());
  TAVRO_TRY(window->set_focus());
  return {};
}

}  // namespace tavro::shell
