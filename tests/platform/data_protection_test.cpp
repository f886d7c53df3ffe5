// Runs against the real Secret Service of the private test session
// (scripts/with-test-session.sh), each test under an application name of its own.
#include "platform/data_protection.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/command_runner.h"
#include "support/test_data_protection.h"

namespace tavro::platform {
namespace {

using testing::test_data_protection;
using testing::unique_test_application;

const std::string kPlain = std::string("{\"token\":\"t\0k\",\"user\":{}}\xFF\r\n", 30);

TEST(DataProtection, SealedBytesOpenToExactlyWhatWentInAndShowNothingOfIt) {
  auto protection = test_data_protection();
  for (const std::string& plain : {kPlain, std::string(), std::string(100000, 'x')}) {
    auto sealed = protection->protect(plain);
    ASSERT_TRUE(sealed.ok());
    if (!plain.empty()) {
      EXPECT_EQ(sealed->find(plain.substr(0, 8)), std::string::npos);
    }
    auto opened = protection->unprotect(*sealed);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened, plain);
  }
  // A fresh nonce every time: the same text never seals the same way twice.
  EXPECT_NE(*protection->protect(kPlain), *protection->protect(kPlain));
}

TEST(DataProtection, TheKeyIsKeptForTheApplicationAcrossObjects) {
  const std::string application = unique_test_application();
  const std::string sealed = *test_data_protection(application)->protect(kPlain);
  auto again = test_data_protection(application);
  EXPECT_EQ(*again->unprotect(sealed), kPlain);
  EXPECT_EQ(*test_data_protection(application)->unprotect(*again->protect(kPlain)), kPlain);
}

TEST(DataProtection, DamageOrAnotherKeyReadsAsCorrupt) {
  const std::string application = unique_test_application();
  auto protection = test_data_protection(application);
  const std::string sealed = *protection->protect(kPlain);
  // Every part counts: the format byte, the nonce, the ciphertext and the tag.
  for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{13}, sealed.size() - 1}) {
    std::string damaged = sealed;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    auto opened = protection->unprotect(damaged);
    ASSERT_FALSE(opened.ok()) << at;
    EXPECT_EQ(opened.error(), ProtectionFailure::Corrupt) << at;
  }
  for (const std::string& broken :
       {std::string(), sealed.substr(0, 28), sealed.substr(0, sealed.size() - 1), sealed + "x", kPlain}) {
    auto opened = protection->unprotect(broken);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), ProtectionFailure::Corrupt);
  }
  // Another application has another key; it cannot open this one's seal.
  auto other = test_data_protection(unique_test_application());
  auto opened = other->unprotect(sealed);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), ProtectionFailure::Corrupt);
}

// Some checks change what the whole process or the shared test session sees, so
// they run again in a child: the same test program, started for the one test with
// TAVRO_DATA_PROTECTION_CHILD naming the check. `own_session` gives the child a
// test session of its own.
std::string child_check() {
  const char* check = std::getenv("TAVRO_DATA_PROTECTION_CHILD");
  return check == nullptr ? "" : check;
}

void run_child(const std::string& test, const std::string& check, bool own_session,
               const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=DataProtection." + test;
  ProcessCommand command;
  if (own_session) {
    command.program = "/bin/bash";
    command.arguments = {std::string(TAVRO_TEST_SOURCE_DIR) + "/../scripts/with-test-session.sh", self, filter};
    command.environment.remove("TAVRO_IN_TEST_SESSION");
  } else {
    command.program = self;
    command.arguments = {filter};
  }
  command.environment.set("TAVRO_DATA_PROTECTION_CHILD", check);
  for (const auto& [name, value] : environment) command.environment.set(name, value);
  auto run =
      run_command_with_timeout(command, RunLimits{std::chrono::seconds(60), std::chrono::milliseconds(500), 1 << 20});
  ASSERT_TRUE(run.ok()) << outcome_code(run.error());
  EXPECT_NE(run->standard_output.find("[  PASSED  ] 1 test"), std::string::npos) << run->standard_output;
  EXPECT_NE(run->standard_output.find("child check " + check + " ran"), std::string::npos) << run->standard_output;
}

void expect_unavailable(const Result<std::string, ProtectionFailure>& outcome) {
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), ProtectionFailure::Unavailable);
}

// The sealed text of another run cannot be used here, so a well-formed one stands in.
const std::string kWellFormedSeal = std::string(1, '\x01') + std::string(40, 'x');

TEST(DataProtection, WithoutASessionBusNothingIsSealedAndNothingOpens) {
  if (child_check() == "no-bus") {
    auto protection = test_data_protection();
    expect_unavailable(protection->protect(kPlain));
    expect_unavailable(protection->unprotect(kWellFormedSeal));
    std::cout << "child check no-bus ran" << std::endl;
    return;
  }
  run_child("WithoutASessionBusNothingIsSealedAndNothingOpens", "no-bus", false,
            {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
}

TEST(DataProtection, WithoutASecretServiceOnTheBusNothingIsSealedAndNothingOpens) {
  if (child_check() == "no-service") {
    auto protection = test_data_protection();
    expect_unavailable(protection->protect(kPlain));
    expect_unavailable(protection->unprotect(kWellFormedSeal));
    std::cout << "child check no-service ran" << std::endl;
    return;
  }
  // libsecret's own switch to another service name: one that nobody provides.
  run_child("WithoutASecretServiceOnTheBusNothingIsSealedAndNothingOpens", "no-service", false,
            {{"SECRET_SERVICE_BUS_NAME", "org.tavro.test.NoSuchSecretService"}});
}

// Locks the default collection of the test session it runs in.
void lock_default_collection() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr);
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr);
  GList* objects = g_list_append(nullptr, collection);
  const gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);
  ASSERT_EQ(locked, 1);
}

// Locking the default collection would break every other test of the shared
// session, so this check has a test session of its own. No prompt can be shown
// there (no display, no prompter): a call that tried one would fail otherwise
// or hang until the child's time limit.
TEST(DataProtection, ALockedKeyringIsUnavailableAndNeverPrompts) {
  if (child_check() == "locked") {
    const std::string application = unique_test_application();
    auto protection = test_data_protection(application);
    const std::string sealed = *protection->protect(kPlain);
    lock_default_collection();
    expect_unavailable(protection->protect(kPlain));
    expect_unavailable(protection->unprotect(sealed));
    // A new key is never stored into a locked collection either.
    expect_unavailable(test_data_protection(unique_test_application())->protect(kPlain));
    std::cout << "child check locked ran" << std::endl;
    return;
  }
  run_child("ALockedKeyringIsUnavailableAndNeverPrompts", "locked", true, {{"DISPLAY", ""}});
}

}  // namespace
}  // namespace tavro::platform
