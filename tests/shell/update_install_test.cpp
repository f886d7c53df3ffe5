/*
 * Drives the install and manual update commands against a scripted site, installer, lifecycle and
 * browser opener, then checks what these were asked to do. A typical test publishes a release,
 * downloads it so that its bytes are held as the stored package, and installs it, which checks the
 * site again, writes the package into a folder and starts the installer. Two locks are the shared
 * state: pending_download, which a waiting install holds, and activity_gate, which local
 * operations read and an install needs for itself. Order matters, because an install without a
 * matching stored package ends with updateChanged.
 */
#include <sys/stat.h>

#include <future>
#include <thread>

#include "shell/local_command.h"
#include "update_fixture.h"

namespace tavro::shell {
namespace {

using namespace std::chrono_literals;
using testing::SiteAnswer;

// The explicit length 4 keeps the null byte, at which the plain constructor would stop after three
// bytes. The whole is 4 + 70,000 + 3 = 70,007 bytes.
const std::string kPackage = std::string("MZ\x90\x00", 4) + std::string(70'000, 'i') + "end";
const std::string kExe = "Tavro_Connect_x64-setup.exe";

// lstat looks at a symbolic link itself, so a link standing in for the package would not pass with
// its target's mode. The mask drops the file type bits: 0100700 becomes 0700. If lstat fails, the
// test is marked failed and 0 comes back, since info starts zeroed.
std::uint32_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Waits (bounded) until the condition holds; the thing waited for runs on another thread.
template <class Condition>
bool eventually(Condition condition) {
  // 1000 rounds of 5 ms give up after about five seconds. The call after the loop still catches a
  // condition that came true during the last sleep.
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

// The install of Windows packages: the installer program is written out and started.
class UpdateInstallTest : public UpdateCommandsTest {
 protected:
  UpdateInstallTest() { as_windows_build(); }

  void downloaded(const std::string& version, const std::string& package, const std::string& file_name = kExe) {
    publish(version, package, file_name);
    expect_null(download(version));
  }
  std::vector<std::filesystem::path> package_folders() const {
    std::vector<std::filesystem::path> folders;
    // Iteration order is unspecified, so tests use folders[0] only after asserting that there is
    // exactly one folder.
    for (const auto& entry : std::filesystem::directory_iterator(packages_.path())) folders.push_back(entry.path());
    return folders;
  }
  // Neither attempt waits, and both guards end with this function, so the probe leaves the locks
  // as it found them.
  bool locks_are_free() {
    auto pending = updates_->pending_download->try_lock();
    auto gate = updates_->activity_gate->try_read();
    return pending.has_value() && gate.has_value();
  }
};

TEST_F(UpdateInstallTest, StartsTheStoredNsisPackagePassivelyFromAnOwnerOnlyFolderAndEnds) {
  downloaded("0.2.0", kPackage);
  expect_null(install("0.2.0"));

  ASSERT_EQ(installer_.starts(), 1);
  const auto folders = package_folders();
  ASSERT_EQ(folders.size(), 1u);
  const auto package = folders[0] / kExe;
  EXPECT_EQ(installer_.arguments(), (std::vector<std::string>{package.string(), "/P"}));
  EXPECT_EQ(installer_.package(), kPackage);
  EXPECT_EQ(mode_of(folders[0]), 0700u);
  // The setup program is executed directly and needs the owner's execute bit; an .msi is only read
  // by msiexec and gets 0600.
  EXPECT_EQ(mode_of(package), 0700u);
  EXPECT_EQ(lifecycle_.exits(), std::vector<int>{0});
  EXPECT_EQ(lifecycle_.restarts(), 0);
  // The install takes the package out of the store, so a second install would need a new download.
  EXPECT_FALSE(stored().has_value());
}

TEST_F(UpdateInstallTest, AWindowsInstallerPackageGoesThroughTheInstallerWithSlashI) {
  downloaded("0.2.0", kPackage, "Tavro_Connect_x64_en-US.msi");
  expect_null(install("0.2.0"));
  const auto folders = package_folders();
  ASSERT_EQ(folders.size(), 1u);
  const auto package = folders[0] / "Tavro_Connect_x64_en-US.msi";
  EXPECT_EQ(installer_.arguments(), (std::vector<std::string>{"msiexec.exe", "/i", package.string(), "/passive"}));
  EXPECT_EQ(installer_.package(), kPackage);
  EXPECT_EQ(mode_of(package), 0600u);
  EXPECT_EQ(lifecycle_.exits(), std::vector<int>{0});
}

TEST_F(UpdateInstallTest, WithoutAMatchingStoredPackageNothingIsStarted) {
  publish("0.2.0", kPackage);
  expect_code(install("0.2.0"), "updateChanged");  // before any download

  expect_null(download("0.2.0"));
  // A mismatch also costs the stored package, which is why the download is repeated before the
  // next case.
  expect_code(install("0.1.99"), "updateChanged");  // another version than the stored and the offered one
  EXPECT_FALSE(stored().has_value());               // and the stored package was dropped

  expect_null(download("0.2.0"));
  const std::string rebuilt = kPackage + "rebuilt";
  // The version still matches here, so only the changed signature can tell the stored bytes from
  // the offered ones.
  publish("0.2.0", rebuilt);  // replaced on the site: same version, new signature
  expect_code(install("0.2.0"), "updateChanged");
  EXPECT_FALSE(stored().has_value());
  expect_null(download("0.2.0"));  // the next download fetches the new package
  EXPECT_EQ(stored()->bytes, rebuilt);

  publish("0.3.0", "three");  // a newer release than the stored one
  expect_code(install("0.2.0"), "updateChanged");
  EXPECT_EQ(installer_.starts(), 0);
  EXPECT_TRUE(lifecycle_.exits().empty());
  EXPECT_TRUE(locks_are_free());
}

TEST_F(UpdateInstallTest, AFailedCheckKeepsTheStoredPackage) {
  downloaded("0.2.0", kPackage);
  // A 503 says nothing about which release is offered, so unlike a mismatch it leaves the stored
  // package for another try.
  site_->serve(latest_path(), SiteAnswer::json({}, 503));
  expect_code(install("0.2.0"), "updateNetwork");
  EXPECT_EQ(stored()->bytes, kPackage);
  EXPECT_EQ(installer_.starts(), 0);
}

TEST_F(UpdateInstallTest, AnInstallerThatCannotStartIsAnInstallErrorAndLeavesNothingBehind) {
  downloaded("0.2.0", kPackage);
  installer_.refuse("the installer could not be started");
  expect_code(install("0.2.0"), "updateInstallError");
  // The folder written before the failed start has to be removed again, not only the file in it.
  EXPECT_TRUE(package_folders().empty());
  EXPECT_TRUE(lifecycle_.exits().empty());
  EXPECT_TRUE(locks_are_free());
  EXPECT_FALSE(stored().has_value());  // taken out for the install
}

TEST_F(UpdateInstallTest, OnLinuxAWindowsInstallerCannotStart) {
  // Replaces the scripted installer by the platform's real starter, so the refusal comes from the
  // system code.
  services_.updater.installer = &platform::system_installer_starter();
  for (const std::string& file_name : {kExe, std::string("Tavro.msi")}) {
    downloaded("0.2.0", kPackage + file_name, file_name);
    expect_code(install("0.2.0"), "updateInstallError");
  }
  EXPECT_TRUE(package_folders().empty());
  EXPECT_TRUE(lifecycle_.exits().empty());
}

TEST_F(UpdateInstallTest, APackageThatCannotBeWrittenIsAFileError) {
  downloaded("0.2.0", kPackage);
  // The folder is changed after the download and does not exist, so the failure falls between
  // taking the stored package and starting the installer.
  services_.updater.package_folder = packages_ / "missing";
  expect_code(install("0.2.0"), "updateInstallError");
  EXPECT_EQ(installer_.starts(), 0);
  EXPECT_TRUE(locks_are_free());
}

TEST_F(UpdateInstallTest, AnInstallThatCompletedInPlaceRestartsTheProgram) {
  downloaded("0.2.0", kPackage);
  // Finished means that the installer is already done, so the program restarts instead of exiting
  // to make way for it.
  installer_.report(platform::InstallerOutcome::Finished);
  expect_null(install("0.2.0"));
  EXPECT_EQ(lifecycle_.restarts(), 1);
  EXPECT_TRUE(lifecycle_.exits().empty());

  // The first install used up the stored package. The installer still reports Finished, so only
  // the restart fails now.
  downloaded("0.2.0", kPackage);
  lifecycle_.break_restart();
  expect_code(install("0.2.0"), "updateInstallError");
  EXPECT_TRUE(locks_are_free());
}

TEST_F(UpdateInstallTest, WaitsForRunningLocalOperationsAndHoldsBackNewOnes) {
  downloaded("0.2.0", kPackage);
  // Counted after the download, which may itself have asked for the latest release.
  const std::size_t checks_before = site_->requests_for(latest_path());

  // A connection_apply that runs until the test lets it end, and a detect behind it.
  std::promise<void> finish_apply;
  std::shared_future<void> apply_may_end = finish_apply.get_future().share();
  std::atomic<int> applying{0}, detected{0};
  testing::TempDir data_dir;
  services_.data_dir = [&]() -> Result<std::filesystem::path> { return data_dir.path(); };
  services_.user_home = []() -> Result<std::filesystem::path> { return std::filesystem::path("/home/tester"); };
  services_.dispatch_local = [&](const std::string& operation, const agents::LocalRequest&,
                                 const std::filesystem::path&) -> Result<Json> {
    if (operation == "connection_apply") {
      // Counted before the wait, so applying == 1 proves that the operation is running and has
      // passed the gate.
      ++applying;
      apply_may_end.wait();
    } else {
      ++detected;
    }
    return Json(operation);
  };
  auto local = [&](const std::string& operation) {
    return call(&local_command, Json{{"operation", operation}, {"payload", {{"agentId", "codex-cli"}}}});
  };

  // Both start with values that the checks below reject, so an on_start that never ran cannot pass
  // unnoticed.
  bool reader_got_in_during_install = true;
  int detected_during_install = -1;
  installer_.on_start = [&] {
    reader_got_in_during_install = updates_->activity_gate->try_read().has_value();
    detected_during_install = detected;
  };

  auto apply = std::async(std::launch::async, [&] { return local("connection_apply"); });
  // Each step is awaited before the next begins: apply has the gate, then the install queues, then
  // detect queues behind it. Without these waits the threads could reach the gate in another
  // order.
  ASSERT_TRUE(eventually([&] { return applying == 1; }));
  auto installing = std::async(std::launch::async, [&] { return install("0.2.0"); });
  ASSERT_TRUE(eventually([&] { return updates_->activity_gate->waiting() == 1; }));
  auto detect = std::async(std::launch::async, [&] { return local("detect"); });
  ASSERT_TRUE(eventually([&] { return updates_->activity_gate->waiting() == 2; }));

  // While the install waits for the gate it holds the pending download.
  expect_code(download("0.2.0"), "updateBusy");
  EXPECT_EQ(site_->requests_for(latest_path()), checks_before);  // it has not checked yet
  EXPECT_EQ(installer_.starts(), 0);
  EXPECT_EQ(detected, 0);

  finish_apply.set_value();
  ASSERT_TRUE(apply.get());
  expect_null(installing.get());
  EXPECT_EQ(installer_.starts(), 1);
  // Safe to read on this thread, because installing.get() returned after on_start had written both
  // values.
  EXPECT_FALSE(reader_got_in_during_install);
  EXPECT_EQ(detected_during_install, 0);
  EXPECT_EQ(lifecycle_.exits(), std::vector<int>{0});
  // Only because the test's lifecycle returned does the gate open again.
  ASSERT_TRUE(detect.get());
  EXPECT_EQ(detected, 1);
}

using UpdateManualTest = UpdateCommandsTest;

TEST_F(UpdateManualTest, OpensThePackageAddressOfTheOfferedReleaseWithoutAnyLock) {
  as_windows_build();
  publish("0.2.0", kPackage, "Tavro.msi");
  // Both guards stay held until the test ends, so a manual update that needed either lock could
  // not succeed.
  auto held = updates_->pending_download->try_lock();  // a download or install is running
  auto gate = updates_->activity_gate->write();
  expect_null(manual("0.2.0"));
  EXPECT_EQ(opener_.opened(), std::vector<std::string>{package_url("0.2.0", "Tavro.msi")});
  EXPECT_EQ(site_->requests_for(package_path("0.2.0", "Tavro.msi")), 0u);  // the browser fetches it, not we
}

TEST_F(UpdateManualTest, AnotherReleaseAFailedCheckOrABrowserThatDoesNotStart) {
  publish("0.2.0", kPackage);
  expect_code(manual("0.1.99"), "updateChanged");
  // The site now offers 0.1.0, so the requested 0.2.0 is no longer the offered release.
  site_->serve(latest_path(), SiteAnswer::json({{"version", "0.1.0"}, {"url", "u"}, {"signature", "s"}}));
  expect_code(manual("0.2.0"), "updateChanged");
  site_->serve(latest_path(), SiteAnswer::json({}, 500));
  expect_code(manual("0.2.0"), "updateNetwork");
  EXPECT_TRUE(opener_.opened().empty());

  // Replaces the 500 answer, so the check succeeds and the error can only come from the opener.
  publish("0.2.0", kPackage);
  opener_.fail_with("xdg-open could not be started: No such file or directory");
  expect_code(manual("0.2.0"), "updateNetwork");
}

}  // namespace
}  // namespace tavro::shell
