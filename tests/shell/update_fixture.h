// The update commands against a fake web site on port 443 of a loopback address
// of their own, with a minisign key pair made for the test, a fake installer, a
// recording opener and a lifecycle that records instead of ending the process.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "core/clock.h"
#include "fakes/fake_installer.h"
#include "fakes/fake_site.h"
#include "fakes/minisign_keys.h"
#include "platform/release_platform.h"
#include "shell/app_lifecycle.h"
#include "shell/update_check.h"
#include "shell/update_commands.h"
#include "shell/updates.h"
#include "support/recording_opener.h"
#include "support/recording_responder.h"
#include "support/temp_dir.h"

namespace tavro::shell {

// Commands may call this from a worker thread while the test reads it, so the list is guarded by
// the mutex and the other two members are atomic.
class RecordingLifecycle final : public AppLifecycle {
 public:
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exits_.push_back(code);
  }
  Status restart() override {
    // Counted before the outcome is decided, so restarts() includes attempts that failed.
    ++restarts_;
    if (!restart_works_) return fail(std::string("cannot restart"));
    return {};
  }
  std::vector<int> exits() const {
    std::lock_guard lock(mutex_);
    return exits_;
  }
  int restarts() const { return restarts_; }
  void break_restart() { restart_works_ = false; }

 private:
  mutable std::mutex mutex_;
  std::vector<int> exits_;
  std::atomic<int> restarts_{0};
  std::atomic<bool> restart_works_{true};
};

// A channel whose page has gone: every message is refused.
class ClosedChannelResponder final : public testing::RecordingResponder {
 public:
  // Answers a real channel for whatever number is asked, so the command starts normally and meets
  // the refusal only when it sends.
  std::shared_ptr<platform::ProgressChannel> channel(std::uint64_t) override {
    struct Closed final : platform::ProgressChannel {
      bool send(std::string) override { return false; }
    };
    return std::make_shared<Closed>();
  }
};

// What a Windows build publishes and installs.
inline const platform::ReleasePlatform kWindowsRelease{"windows", {"-setup.exe", ".msi"}, "nsis"};

// Wires the services of the commands to fakes that the test can reach. The commands hold plain
// pointers to these members, so whatever a test starts has to finish before the fixture goes away.
class UpdateCommandsTest : public ::testing::Test {
 protected:
  static constexpr const char* kRunningVersion = "0.1.46";
  static constexpr const char* kChannel = "__TAVRO_CHANNEL__:7";

  UpdateCommandsTest() {
    context_.version = kRunningVersion;
    // The same path as latest_path(). If the two differ, documents served by the tests are never
    // asked for.
    context_.updater.endpoints = {site_->origin() + "/downloads/connect/windows/latest.json"};
    // The public half of the pair that publish() signs with; without it each package would fail
    // its signature.
    context_.updater.pubkey = keys().public_key_setting();
    // The registry and the test share one Updates object, which lets a test hold the lock or read
    // the package that the commands use.
    registry_.manage(updates_);
    services_.context = &context_;
    services_.registry = &registry_;
    services_.workers = &workers_;
    services_.blocking = &blocking_;
    services_.opener = &opener_;
    services_.site_origin = site_->origin();
    // The fake site speaks https with a certificate no system store knows, so the client needs
    // this file to accept it.
    services_.updater.extra_ca_file = site_->ca_file().string();
    services_.updater.progress_clock = &clock_;
    services_.updater.installer = &installer_;
    services_.updater.package_folder = packages_.path();
    services_.updater.lifecycle = &lifecycle_;
  }

  // One key pair for the whole program: making one takes a child process.
  static const testing::MinisignKeys& keys() {
    static const testing::MinisignKeys pair;
    return pair;
  }

  // The commands publish this system's packages; the tests of what only a Windows
  // build installs publish Windows packages instead.
  void as_windows_build() { services_.updater.release_platform = &kWindowsRelease; }
  // A null release_platform stands for the system the tests run on.
  const platform::ReleasePlatform& release() const {
    return services_.updater.release_platform != nullptr ? *services_.updater.release_platform
                                                         : platform::release_platform();
  }
  std::string package_name(const std::string& version) const {
    // The Windows name carries no version, so there only the folder tells two releases apart.
    if (release().name == "windows") return "Tavro_Connect_x64-setup.exe";
    return "tavro-connect-" + version + "-linux-x86_64.tar.gz";
  }

  // The one release document of every system.
  static std::string latest_path() { return "/downloads/connect/windows/latest.json"; }
  // On Linux, version 0.2.0 gives /downloads/connect/linux/0.2.0/ followed by the file name,
  // although the release document lies under windows.
  std::string package_path(const std::string& version, const std::string& file_name) const {
    return "/downloads/connect/" + release().name + "/" + version + "/" + file_name;
  }
  std::string package_url(const std::string& version, const std::string& file_name) const {
    return site_->origin() + package_path(version, file_name);
  }
  // Fields are separated by tabs. The download reads the version field and compares it with the
  // release.
  static std::string comment_for(const std::string& version) {
    return "timestamp:1700000000\tfile:package\tversion:" + version;
  }

  // Publishes a release: the package at its official place (under its own name
  // when none is given) and the release document naming it under the first
  // platform key. Answers the signature text.
  std::string publish(const std::string& version, const std::string& package, std::string file_name = {},
                      std::optional<std::string> comment = std::nullopt, testing::SiteAnswer answer = {}) {
    if (file_name.empty()) file_name = package_name(version);
    // Signs the bytes that are passed in, whatever the answer later does to their delivery, so a
    // cut or replaced package no longer fits its signature.
    const std::string signature = keys().sign_base64(package, comment ? *comment : comment_for(version));
    // Overwrites the body of the answer; callers use the answer only for status, pieces, pauses or
    // a break.
    answer.body = package;
    site_->serve(package_path(version, file_name), std::move(answer));
    site_->serve(latest_path(), testing::SiteAnswer::json(
                                    Json{{"version", version},
                                         {"notes", "Fixes"},
                                         {"platforms",
                                          {{platform_keys(release().name, release().bundle).front(),
                                            {{"url", package_url(version, file_name)}, {"signature", signature}}}}}}));
    return signature;
  }

  std::shared_ptr<testing::RecordingResponder> responder() {
    auto recording = std::make_shared<testing::RecordingResponder>();
    // Has to match the number in kChannel, or the progress messages would go to a channel that is
    // not open.
    recording->open_channel(7);
    return recording;
  }

  CommandAnswer call(CommandAnswer (*command)(const ShellServices&, const platform::Invocation&), Json args,
                     std::shared_ptr<testing::RecordingResponder> recording = nullptr) {
    if (!recording) recording = responder();
    // The invocation carries a placeholder name, so a command name in an error text comes from the
    // command itself.
    return command(services_, testing::make_invocation("command", std::move(args), recording));
  }

  CommandAnswer check() { return call(&app_update_check, Json::object()); }
  CommandAnswer download(const std::string& version, std::shared_ptr<testing::RecordingResponder> recording = nullptr) {
    return call(&app_update_download, Json{{"version", version}, {"progress", kChannel}}, std::move(recording));
  }
  CommandAnswer install(const std::string& version) { return call(&app_update_install, Json{{"version", version}}); }
  CommandAnswer manual(const std::string& version) { return call(&app_update_manual, Json{{"version", version}}); }

  // Answers a copy and lets go of the lock on return. It tries the lock instead of waiting, so a
  // command that forgot to release it fails the test rather than hanging it. An empty result
  // without a failure means that nothing is kept.
  std::optional<DownloadedUpdate> stored() {
    auto guard = updates_->pending_download->try_lock();
    EXPECT_TRUE(guard.has_value()) << "the pending download is still held";
    if (!guard) return std::nullopt;
    return **guard;
  }

  static void expect_code(const CommandAnswer& answer, const std::string& code) {
    // Leaves only this helper when it fails; the calling test goes on. It also keeps error() from
    // being read on a success.
    ASSERT_FALSE(answer) << "answered " << *answer;
    EXPECT_EQ(answer.error(), code);
  }
  static void expect_null(const CommandAnswer& answer) {
    ASSERT_TRUE(answer) << answer.error();
    // The JSON text null, which a command answers when it succeeds with nothing to report.
    EXPECT_EQ(*answer, "null");
  }

  // Created before the constructor body runs, which already needs its origin and certificate file.
  std::unique_ptr<testing::FakeSite> site_ = testing::FakeSite::on_free_loopback_address();
  config::AppContext context_;
  StateRegistry registry_;
  std::shared_ptr<Updates> updates_ = std::make_shared<Updates>();
  platform::TaskPool workers_{"workers"};
  platform::TaskPool blocking_{"blocking"};
  testing::RecordingOpener opener_;
  ManualClock clock_;
  testing::FakeInstaller installer_;
  testing::TempDir packages_;
  RecordingLifecycle lifecycle_;
  ShellServices services_;
};

}  // namespace tavro::shell
