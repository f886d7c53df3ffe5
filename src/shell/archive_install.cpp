/*
 * Moves the program over to a downloaded release, putting lasting changes off as long as possible.
 * The release is first refused on what can be told from the installation and the package bytes;
 * then it is unpacked into a work folder, run once for its version, moved among the installed
 * versions, made current and started. Each step gives its failure as an UpdaterFailure, which goes
 * back to the caller. Only a failed link switch or start calls for roll_back.
 */
#include "shell/archive_install.h"

#include <type_traits>

#include "core/local_error.h"
#include "platform/command_runner.h"
#include "platform/files.h"
#include "platform/installation.h"
#include "platform/package_unpack.h"

namespace tavro::shell {
namespace {

using platform::Installation;
using platform::kInstalledProgramName;

UpdaterFailure file_failure(const IoError& error) {
  return UpdaterFailure::io_failure(error.code, error.description());
}

// Turns a file operation's IoError into the UpdaterFailure that the install functions return, so
// that TAVRO_TRY can pass it on. A void result has no value to move out, hence the compile-time
// branch.
template <class T>
Result<T, UpdaterFailure> on_files(Result<T, IoError> result) {
  if (!result) return fail(file_failure(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(result).value();
  }
}

// The unpack folder goes on every way out: after a success only what the update
// moved aside is left in it.
class RemovedAtEnd {
 public:
  explicit RemovedAtEnd(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~RemovedAtEnd() { (void)platform::remove_folder(folder_); }
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

 private:
  std::filesystem::path folder_;
};

// The program must say exactly the release's version, and nothing else, when asked.
Result<void, UpdaterFailure> check_program_version(const std::filesystem::path& program, const std::string& version) {
  platform::ProcessCommand command{program, {"--version"}, platform::Environment{}};
  const platform::RunLimits limits{kVersionCheckTimeout, std::chrono::milliseconds(200), 4096};
  auto ran = platform::run_command_with_timeout(std::move(command), limits);
  if (!ran) {
    return fail(UpdaterFailure::installer("the new program cannot tell its version: " +
                                          std::string(platform::outcome_code(ran.error()))));
  }
  // For release 1.4.0 the output must be exactly "1.4.0" and one newline; "v1.4.0" or a missing
  // newline is refused.
  if (ran->standard_output != version + "\n") {
    return fail(UpdaterFailure::installer("the new program reports another version than the release"));
  }
  return {};
}

// Puts the running version back: `current` names it again, `previous` goes and so
// does the new version's folder (into the unpack folder, which is removed).
void roll_back(const Installation& installation, const std::string& version, const std::filesystem::path& trash) {
  (void)platform::point_link(installation.current_link(), std::filesystem::path("versions") / installation.current);
  (void)platform::remove_file(installation.previous_link());
  (void)platform::rename_replacing(installation.version_folder(version), trash / "rolled-back");
}

// `previous` is pointed at the running version before `current` leaves it, so that version has a
// link at each moment. On a failure the links stay as far as they got, and the caller must roll
// back.
Result<void, UpdaterFailure> switch_and_start(const Installation& installation, const std::string& version,
                                              const InstallEnvironment& environment) {
  const std::filesystem::path versions("versions");
  TAVRO_TRY(on_files(platform::point_link(installation.previous_link(), versions / installation.current)));
  TAVRO_TRY(on_files(platform::point_link(installation.current_link(), versions / version)));
  // Looked at after the switch, so a missing starter is also undone by roll_back.
  if (environment.starter == nullptr) return fail(UpdaterFailure::installer("nothing can start the new version"));
  const auto program = installation.version_folder(version) / std::string(kInstalledProgramName);
  auto started = environment.starter->start({program.string(), environment.arguments});
  if (!started) return fail(UpdaterFailure::installer(started.error()));
  return {};
}

}  // namespace

// The first entry sets the folder name and the later ones are held to it. An empty archive passes
// the loop and is refused for lacking the program.
Result<std::string> package_folder_of(const PackageArchive& archive) {
  std::string folder;
  bool has_program = false;
  for (const auto& entry : archive.entries) {
    const auto slash = entry.path.find('/');
    const std::string first = entry.path.substr(0, slash);
    if (folder.empty()) folder = first;
    // An entry without a slash lies at the top level: `app` passes as a directory but is refused
    // as a file. After `app/readme`, an entry `lib/x` is refused because `lib` differs from `app`.
    if (first != folder || (slash == std::string::npos && entry.kind != ArchiveEntry::Kind::Directory)) {
      return fail(local_error("package_refused", "The package's files are not in one folder"));
    }
    if (entry.kind == ArchiveEntry::Kind::File && entry.path == folder + "/" + std::string(kInstalledProgramName)) {
      has_program = true;
    }
  }
  if (!has_program) return fail(local_error("package_refused", "The package holds no program"));
  return folder;
}

Result<platform::InstallerOutcome, UpdaterFailure> install_archive_package(const DownloadedUpdate& update,
                                                                           const InstallEnvironment& environment) {
  const auto installation = platform::find_installation(environment.executable);
  if (!installation) return fail(UpdaterFailure::installer("the program was not installed from its release package"));
  // The version becomes a folder name beside the running one, so it must be fit for that; the
  // running version's own name would collide with the folder in use.
  if (!platform::is_version_folder_name(update.version) || update.version == installation->current) {
    return fail(UpdaterFailure::installer("the release cannot have a version folder of its own"));
  }
  auto archive = read_package_archive(update.bytes);
  if (!archive) return fail(UpdaterFailure::installer(archive.error()));
  auto folder = package_folder_of(*archive);
  if (!folder) return fail(UpdaterFailure::installer(folder.error()));

  TAVRO_ASSIGN(const auto unpack, on_files(platform::make_unpack_folder(*installation)));
  // Declared before the steps that fill the folder, so that it also cleans up when one of them
  // returns early, and after roll_back has moved the new version in there.
  const RemovedAtEnd removal(unpack);
  TAVRO_TRY(on_files(platform::unpack_package_archive(*archive, unpack)));
  const auto unpacked = unpack / *folder;
  // Asked while the program still lies in the work folder, so a release that fails this check is
  // not placed among the installed versions.
  TAVRO_TRY(check_program_version(unpacked / std::string(kInstalledProgramName), update.version));
  TAVRO_TRY(on_files(platform::place_version_folder(*installation, unpacked, update.version, unpack)));
  if (auto switched = switch_and_start(*installation, update.version, environment); !switched) {
    roll_back(*installation, update.version, unpack);
    return std::move(switched).failure();
  }
  return platform::InstallerOutcome::Started;
}

void finish_archive_install(const std::filesystem::path& executable) {
  if (const auto installation = platform::find_installation(executable))
    platform::remove_previous_version(*installation);
}

}  // namespace tavro::shell
