// What the devices tests share: the service's origins (so links and the agent
// configuration read as in production), and this desktop signed in by QR code as a
// phone's account, as the sign-in panel would leave it.
#pragma once

#include <nlohmann/json.hpp>

#include "app/qr_login/qr_login_memory.h"
#include "area_auth.h"
#include "shared/client/api_config.h"
#include "support/signed_in.h"

namespace devices_test {

inline constexpr const char* kWeb = "https://corvane.com";
inline constexpr const char* kApi = "https://api.corvane.com";
[[maybe_unused]] inline const bool originsSet =
    api_config::setWebOriginForTests(kWeb) && api_config::setApiOriginForTests(kApi);

class QrSignedInTest : public PlatformTest {
 protected:
  using Json = ApiClient::Json;

  // Signs the client in by a QR code the phone `phone` scans and confirms; remembers the
  // device like the panel; returns the login device's id.
  int64_t signInByQr(ApiClient& phone) {
    const Json s = run(api.createQrLogin("linux"));
    const std::string sid = s["sid"].get<std::string>();
    run(phone.scanQrLogin(sid));
    run(phone.confirmQrLogin(sid));
    const Json grant = run(api.pollQrLogin(sid, s["secret"].get<std::string>(), "pending"));
    run(api.adoptQrLogin(grant));
    QrLoginMemory m;
    m.key = grant["device_key"].get<std::string>();
    m.deviceId = grant["device_id"].get<int64_t>();
    m.userId = grant["user_id"].get<int64_t>();
    m.save();
    return m.deviceId;
  }
  // A second device of the same account: a client signed in as `user`.
  std::unique_ptr<ApiClient> clientOf(const fake::User& user, const std::string& token) {
    auto c = std::make_unique<ApiClient>(fp.origin());
    c->testSession({.token = token, .userId = user.id, .name = user.name, .phone = {}, .role = "customer", .shopId = {}, .tokenAt = {}});
    return c;
  }
};

}  // namespace devices_test
