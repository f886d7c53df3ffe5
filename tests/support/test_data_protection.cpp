/*
 * Builds the platform's user data protection under an application name, by default one ending in a
 * new UUID.
 */
#include "support/test_data_protection.h"

#include "core/ids.h"

namespace tavro::testing {

std::string unique_test_application() { return "test.tavro.connect." + new_uuid_v4(); }

std::shared_ptr<platform::DataProtection> test_data_protection(const std::string& application) {
  return platform::make_user_data_protection(platform::DataProtectionSettings{application});
}

}  // namespace tavro::testing
