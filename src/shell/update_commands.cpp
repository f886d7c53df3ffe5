/*
 * Answers the page's update commands. Each one reads the release document afresh, and those that
 * name a version go on only while exactly that version is on offer. The download command fills the
 * single pending slot of Updates with a verified package, and the install command later takes it
 * out again, both under the slot's lock. The install itself runs as a blocking job, and its
 * outcome decides whether the program exits or restarts.
 */
#include "shell/update_commands.h"

#include <exception>

#include "platform/directories.h"
#include "shell/app_lifecycle.h"
#include "shell/command_args.h"
#include "shell/monotonic_clock.h"
#include "shell/update_check.h"
#include "shell/update_download.h"
#include "shell/update_install.h"
#include "shell/update_signature.h"
#include "shell/updates.h"

namespace tavro::shell {
namespace {

CommandAnswer bare(const char* code) { return fail(std::string(code)); }

const Clock& progress_clock(const ShellServices& services) {
  return services.updater.progress_clock != nullptr ? *services.updater.progress_clock : MonotonicClock::instance();
}

// The folder, executable and arguments are copied, but the starter stays a plain pointer and so
// has to outlive the install job. An empty package folder means the system's temporary folder.
InstallEnvironment install_environment(const ShellServices& services) {
  InstallEnvironment environment;
  environment.starter = services.updater.installer;
  environment.package_folder =
      services.updater.package_folder.empty() ? platform::temporary_folder() : services.updater.package_folder;
  environment.executable = services.updater.executable;
  environment.arguments = services.updater.arguments;
  return environment;
}

PackageSignature expected_signature(const Update& update) {
  return PackageSignature{update.settings.public_key, update.signature, update.version,
                          update.settings.require_signed_version};
}

// The program ends for a started installer; after an install that completed in
// place it starts anew. A lifecycle that returns from exit (a test's) lets the
// command answer null.
CommandAnswer end_for_installer(const ShellServices& services, platform::InstallerOutcome outcome) {
  if (services.updater.lifecycle == nullptr) return bare(kUpdateInstallError);
  if (outcome == platform::InstallerOutcome::Started) {
    services.updater.lifecycle->exit(0);
    return answer_null();
  }
  if (!services.updater.lifecycle->restart()) return bare(kUpdateInstallError);
  return answer_null();
}

}  // namespace

CommandAnswer app_update_check(const ShellServices& services, const platform::Invocation&) {
  TAVRO_ASSIGN(const auto update, check_app_update(updater_settings(services)));
  if (!update) return answer_null();
  return to_compact_json(update_info_json(*update));
}

CommandAnswer app_update_download(const ShellServices& services, const platform::Invocation& invocation) {
  const CommandArgs args("app_update_download", invocation);
  TAVRO_ASSIGN(const std::string version, args.required_string("version"));
  TAVRO_ASSIGN(const auto channel, args.required_channel("progress"));
  auto updates = services.registry->get<Updates>();
  if (!updates) return fail(state_not_managed_error("app_update_download", "updates"));

  // Does not wait: while another download or install holds the slot, the answer is updateBusy. The
  // lock is kept until the command returns, so it spans the whole transfer.
  auto pending = updates->pending_download->try_lock();
  if (!pending) return bare(kUpdateBusy);
  TAVRO_ASSIGN(const auto fresh, check_app_update(updater_settings(services)));
  // If the page asks for 1.4.0 and the site has moved on to 1.5.0, the answer is updateChanged and
  // a package already in the slot stays there.
  if (!fresh || fresh->version != version) return bare(kUpdateChanged);
  std::optional<DownloadedUpdate>& stored = **pending;
  // The signature counts as well as the version, so a package signed anew under the same version
  // is fetched again. On a match the answer comes at once, without any progress message.
  if (stored && stored->version == fresh->version && stored->signature == fresh->signature) return answer_null();
  // Emptied before the transfer, so a failed download leaves no older package behind and two
  // packages are not held in memory together.
  stored.reset();

  // A page that stopped listening does not stop the download.
  auto package = download_update_package(*fresh, progress_clock(services),
                                         [&channel](std::string text) { (void)channel->send(std::move(text)); });
  if (!package) return fail(update_error_code(std::move(package).error()));
  // Verification comes before storing, so the slot receives nothing that failed its signature or
  // version check.
  auto verified = verify_update_package(expected_signature(*fresh), *package);
  if (!verified) return fail(update_error_code(std::move(verified).error()));
  stored = DownloadedUpdate{fresh->version, fresh->signature, std::move(*package), fresh->download_url};
  return answer_null();
}

CommandAnswer app_update_install(const ShellServices& services, const platform::Invocation& invocation) {
  const CommandArgs args("app_update_install", invocation);
  TAVRO_ASSIGN(const std::string version, args.required_string("version"));
  auto updates = services.registry->get<Updates>();
  if (!updates) return fail(state_not_managed_error("app_update_install", "updates"));

  // The pending download first, then the gate; given back the other way round
  // (the gate is declared second, so it goes first).
  auto pending = updates->pending_download->try_lock();
  if (!pending) return bare(kUpdateBusy);
  // The permit lives until the command returns, so it covers the job and also the exit or restart
  // after it.
  ActivityGate::Permit gate = updates->activity_gate->write();

  TAVRO_ASSIGN(const auto fresh, check_app_update(updater_settings(services)));
  std::optional<DownloadedUpdate>& stored = **pending;
  // A package of 1.4.0 is dropped when the site now offers 1.5.0, or offers 1.4.0 with another
  // signature. The slot is emptied on any mismatch, so the page has to download again.
  if (!fresh || !stored || stored->version != version || fresh->version != version ||
      stored->signature != fresh->signature) {
    stored.reset();
    return bare(kUpdateChanged);
  }
  DownloadedUpdate taken = std::move(*stored);
  // Moving the value out leaves the optional engaged, so it needs the explicit reset. From here on
  // a failed install needs a new download too.
  stored.reset();

  // The job owns its package and environment, and the environment is built here, before the job
  // runs.
  auto job = services.blocking->submit([taken = std::move(taken), environment = install_environment(services)] {
    return install_update(taken, environment);
  });
  std::optional<Result<platform::InstallerOutcome, UpdaterFailure>> outcome;
  // An exception that comes out of the job ends as an install error instead of leaving the
  // command.
  try {
    outcome.emplace(job.get());
  } catch (...) {
    return bare(kUpdateInstallError);
  }
  if (!*outcome) return fail(update_error_code(std::move(*outcome).error()));
  return end_for_installer(services, **outcome);
}

// Needs neither the slot nor the gate, because it only hands an address to the opener. That
// address comes from the fresh check, not from the page.
CommandAnswer app_update_manual(const ShellServices& services, const platform::Invocation& invocation) {
  const CommandArgs args("app_update_manual", invocation);
  TAVRO_ASSIGN(const std::string version, args.required_string("version"));
  TAVRO_ASSIGN(const auto fresh, check_app_update(updater_settings(services)));
  if (!fresh || fresh->version != version) return bare(kUpdateChanged);
  // A missing opener and one that refuses the address give the same code.
  if (services.opener == nullptr || !services.opener->open(fresh->download_url)) return bare(kUpdateNetwork);
  return answer_null();
}

}  // namespace tavro::shell
