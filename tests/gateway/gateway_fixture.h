// A gateway wired to an in-process fake gateway over real TLS, with short limits.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fakes/fake_gateway.h"
#include "gateway/dpapi_session_store.h"
#include "gateway/gateway.h"
#include "gateway/gateway_pipeline.h"
#include "support/temp_dir.h"
#include "support/test_data_protection.h"

namespace tavro::gateway {

class GatewayFixture : public ::testing::Test {
 protected:
  GatewaySettings settings(std::string origin = "") const {
    GatewaySettings s;
    s.origin = origin.empty() ? fake_.origin() : origin;
    s.extra_ca_file = fake_.ca_file().string();
    s.total_timeout = std::chrono::seconds(5);
    s.connect_timeout = std::chrono::seconds(5);
    s.profile_timeout = std::chrono::seconds(5);
    return s;
  }

  // A gateway whose saved session lives in this test's own data directory.
  std::shared_ptr<Gateway> make_gateway(const GatewaySettings& s) {
    auto built = build_gateway(s, std::make_unique<DpapiSessionStore>(data_dir(), protection_));
    EXPECT_TRUE(built.ok());
    return *built;
  }

  std::filesystem::path data_dir() const { return data_root_ / "ai.tavro.test"; }
  std::filesystem::path session_file() const { return data_dir() / "session.dpapi"; }

  Gateway& gateway() {
    if (!gateway_) gateway_ = make_gateway(settings());
    return *gateway_;
  }

  // A held session, as a completed sign-in leaves it.
  void sign_in(const std::string& token) {
    auto state = gateway().session.lock();
    ASSERT_TRUE(state.ok());
    (*state)->session = GatewaySession{token, Json{{"userId", "u-1"}, {"email", "user@example.com"}}};
    (*state)->restored = true;
  }

  // A copy of the slot as it stands.
  SessionState slot() {
    auto state = gateway().session.lock();
    EXPECT_TRUE(state.ok());
    return state ? **state : SessionState{};
  }

  Result<Json, GatewayError> run(const std::string& operation, const Json& payload = Json::object(),
                                 const std::optional<std::string>& model_key = std::nullopt) {
    return run_gateway_operation(gateway(), operation, payload, model_key);
  }

  // The error's JSON text, or a marker when the call succeeded.
  std::string error_text(const Result<Json, GatewayError>& outcome) {
    return outcome ? "(succeeded: " + outcome->dump() + ")" : outcome.error().to_text();
  }

  std::string host_line() const { return "Host: 127.0.0.1:" + std::to_string(fake_.port()); }

  testing::FakeGateway fake_;
  testing::TempDir data_root_;
  std::shared_ptr<platform::DataProtection> protection_ = testing::test_data_protection();
  std::shared_ptr<Gateway> gateway_;
};

}  // namespace tavro::gateway
