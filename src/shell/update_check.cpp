#include "shell/update_check.h"

#include "core/semver.h"
#include "platform/http_client.h"
#include "platform/https_url.h"
#include "shell/release_url.h"
#include "shell/shell_services.h"

namespace tavro::shell {
namespace {

constexpr const char* kArchitecture = "x86_64";

std::string user_agent(const UpdaterSettings& settings) { return "TavroConnect-Updater/" + settings.current_version; }

// A string member, none when absent or null; a member of another type is a fault
// of the document.
Result<std::optional<std::string>, UpdaterFailure> optional_text(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail(UpdaterFailure::network("release document: " + std::string(key) + " is not text"));
  return std::optional<std::string>(it->get<std::string>());
}

struct PlatformEntry {
  std::string url;
  std::string signature;
};

// The first platform key whose entry has both a url and a signature.
Result<std::optional<PlatformEntry>, UpdaterFailure> platform_entry(const Json& document,
                                                                    const UpdaterSettings& settings) {
  auto platforms = document.find("platforms");
  if (platforms == document.end()) {
    // A document without platforms names its one package at the top level.
    TAVRO_ASSIGN(auto url, optional_text(document, "url"));
    TAVRO_ASSIGN(auto signature, optional_text(document, "signature"));
    if (!url || !signature) return fail(UpdaterFailure::network("release document: no url or signature"));
    return std::optional<PlatformEntry>(PlatformEntry{*url, *signature});
  }
  if (!platforms->is_object()) return fail(UpdaterFailure::network("release document: platforms is not an object"));
  for (const auto& key : platform_keys(settings.platform.name, settings.platform.bundle)) {
    auto entry = platforms->find(key);
    if (entry == platforms->end() || !entry->is_object()) continue;
    auto url = entry->find("url");
    auto signature = entry->find("signature");
    if (url == entry->end() || signature == entry->end() || !url->is_string() || !signature->is_string()) continue;
    return std::optional<PlatformEntry>(PlatformEntry{url->get<std::string>(), signature->get<std::string>()});
  }
  return std::optional<PlatformEntry>{};
}

// The body of the release document; nothing when the site answers 204 (no update).
Result<std::optional<std::string>, UpdaterFailure> fetch_release_document(const UpdaterSettings& settings) {
  auto endpoint = platform::parse_https_url(settings.endpoint);
  if (!endpoint || endpoint->query || endpoint->fragment) {
    return fail(UpdaterFailure::network("the update endpoint is not a plain https address"));
  }
  platform::HttpClientSettings client_settings;
  client_settings.origin = endpoint->origin();
  client_settings.extra_ca_file = settings.extra_ca_file;
  client_settings.user_agent = user_agent(settings);
  client_settings.total_timeout = kCheckTimeout;
  auto client = platform::make_http_client(client_settings);
  if (!client) return fail(UpdaterFailure::network(client.error()));

  platform::HttpRequest request;
  request.path = endpoint->path.empty() ? "/" : endpoint->path;
  request.headers = {{"Accept", "application/json"}};
  auto response = (*client)->send(request);
  if (!response) return fail(UpdaterFailure::network("release document: " + response.error().detail));
  const auto status = response->head.status;
  if (status == 204) return std::optional<std::string>{};
  if (status < 200 || status > 299) {
    return fail(UpdaterFailure::network("release document: status " + std::to_string(status)));
  }
  if (response->body_state != platform::HttpBodyState::Complete) {
    return fail(UpdaterFailure::network("release document: the body broke off"));
  }
  return std::optional<std::string>(std::move(response->body));
}

}  // namespace

UpdaterSettings updater_settings(const ShellServices& services) {
  UpdaterSettings settings;
  if (services.context != nullptr) {
    const auto& updater = services.context->updater;
    if (!updater.endpoints.empty()) settings.endpoint = updater.endpoints.front();
    settings.public_key = updater.pubkey;
    settings.require_signed_version = updater.require_signed_version;
    settings.install_mode = updater.install_mode;
    settings.current_version = services.context->version;
  }
  if (services.updater.release_platform != nullptr) settings.platform = *services.updater.release_platform;
  settings.site_origin = services.site_origin;
  settings.extra_ca_file = services.updater.extra_ca_file;
  return settings;
}

std::vector<std::string> platform_keys(std::string_view platform, const std::optional<std::string>& bundle) {
  const std::string base = std::string(platform) + "-" + kArchitecture;
  std::vector<std::string> keys;
  if (bundle) keys.push_back(base + "-" + *bundle);
  keys.push_back(base);
  return keys;
}

Result<std::optional<Update>, UpdaterFailure> read_release_document(std::string_view body,
                                                                    const UpdaterSettings& settings) {
  auto parsed = parse_json(body);
  if (!parsed) return fail(UpdaterFailure::network("release document: " + parsed.error().message()));
  const Json& document = *parsed;
  if (!document.is_object()) return fail(UpdaterFailure::network("release document: not an object"));
  TAVRO_ASSIGN(auto version, optional_text(document, "version"));
  if (!version) return fail(UpdaterFailure::network("release document: no version"));
  TAVRO_ASSIGN(auto notes, optional_text(document, "notes"));

  const auto release = parse_semver(*version);
  const auto running = parse_semver(settings.current_version);
  if (!release || !running) return fail(UpdaterFailure::network("a version is not a semantic version"));
  if (compare_semver(*release, *running) <= 0) return std::optional<Update>{};

  TAVRO_ASSIGN(auto entry, platform_entry(document, settings));
  if (!entry) return std::optional<Update>{};
  Update update;
  update.version = *version;
  update.current_version = settings.current_version;
  update.notes = std::move(notes);
  update.download_url = std::move(entry->url);
  update.signature = std::move(entry->signature);
  update.settings = settings;
  return std::optional<Update>(std::move(update));
}

Result<std::optional<Update>> check_app_update(const UpdaterSettings& settings) {
  auto body = fetch_release_document(settings);
  if (!body) return fail(update_error_code(std::move(body).error()));
  if (!*body) return std::optional<Update>{};
  auto update = read_release_document(**body, settings);
  if (!update) return fail(update_error_code(std::move(update).error()));
  if (!*update) return std::optional<Update>{};
  if (!is_official_release_url((*update)->download_url, (*update)->version, settings.platform.name,
                               settings.platform.package_endings, settings.site_origin)) {
    return fail(std::string(kUpdateNetwork));
  }
  (*update)->download_timeout = kDownloadTimeout;
  return std::move(update).value();
}

OrderedJson update_info_json(const Update& update) {
  OrderedJson info;
  info["version"] = update.version;
  info["currentVersion"] = update.current_version;
  info["notes"] = update.notes ? OrderedJson(*update.notes) : OrderedJson(nullptr);
  return info;
}

}  // namespace tavro::shell
