#include "platform/installer_start.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/files.h"
#include "platform/opener.h"

namespace tavro::platform {
namespace {

class DetachedInstallerStarter final : public InstallerStarter {
 public:
  Result<InstallerOutcome> start(const InstallerCommand& command) override {
    TAVRO_TRY(start_detached(command.program, command.arguments));
    return InstallerOutcome::Started;
  }
};

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Result<void, IoError> write_package_file(const std::filesystem::path& path, std::string_view bytes, bool executable) {
  TAVRO_ASSIGN(File file, create_new_file(path, executable ? 0700 : 0600));
  TAVRO_TRY(file.write_all(bytes));
  TAVRO_TRY(file.sync());
  return file.close();
}

}  // namespace

InstallerStarter& system_installer_starter() {
  static DetachedInstallerStarter starter;
  return starter;
}

Result<std::filesystem::path, IoError> write_installer_package(const std::filesystem::path& parent,
                                                               std::string_view file_name, std::string_view bytes,
                                                               bool executable) {
  if (!is_plain_file_name(file_name)) return fail(io_error_from_errno(EINVAL));
  // mkdtemp makes the directory with a fresh name, mode 0700, or fails.
  std::string directory = (parent / "tavro-update-XXXXXX").string();
  if (::mkdtemp(directory.data()) == nullptr) return fail(io_error_from_errno(errno));
  const std::filesystem::path package = std::filesystem::path(directory) / std::string(file_name);
  auto written = write_package_file(package, bytes, executable);
  if (written) written = sync_directory(directory);
  if (!written) {
    (void)::unlink(package.c_str());
    (void)::rmdir(directory.c_str());
    return std::move(written).failure();
  }
  return package;
}

}  // namespace tavro::platform
