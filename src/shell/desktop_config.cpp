/*
 * Translates the embedded configuration into what the desktop platform needs: the window's
 * properties, and a page source with its security policy and a function that serves files.
 */
#include "shell/desktop_config.h"

#include "config/embedded_assets.h"

namespace tavro::shell {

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
  // The assets are held by reference, so the context must outlive the page source. They are
  // unpacked at each request, not kept.
  page.serve = [&assets = context.assets](std::string_view path) -> std::optional<platform::ServedFile> {
    const config::EmbeddedAsset* asset = config::find_asset(assets, path);
    if (asset == nullptr) return std::nullopt;
    auto bytes = config::decompress_asset(*asset);
    // An asset that cannot be unpacked is answered like one that does not exist.
    if (!bytes) return std::nullopt;
    // The content type follows the key of the asset found, not the path asked for.
    return platform::ServedFile{std::move(*bytes), std::string(config::content_type_of(asset->key))};
  };
  return page;
}

}  // namespace tavro::shell
