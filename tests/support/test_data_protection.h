// The machine's real data protection (the Secret Service of the test session that
// scripts/with-test-session.sh provides) under an application name of its own,
// so that tests running side by side never share a key.
#pragma once

#include <memory>
#include <string>

#include "platform/data_protection.h"

namespace tavro::testing {

std::string unique_test_application();

std::shared_ptr<platform::DataProtection> test_data_protection(
    const std::string& application = unique_test_application());

}  // namespace tavro::testing
