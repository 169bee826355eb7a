// Push: nothing on this desktop; behind a push library the set-up, the alias "u<id>"
// and failures that only reach the debug output.
#include "shared/start/push_service.h"
#include "start_support.h"
#include "support/fake_push.h"

namespace {

class Push : public StartTest {};

TEST_F(Push, OnThisDesktopEverythingReturnsAtOnceAndTheRegistrationIsStillSet) {
  EXPECT_FALSE(PushService::platformSupported());
  // What the root app does at consent.
  PushService::app = "user";
  PushService::onRegister = [&](std::string channel, std::string token, bool sandbox) -> Task<void> {
    return api.registerPushDevice(std::move(channel), std::move(token), sandbox);
  };
  Task<void> init = PushService::init();
  Task<void> login = PushService::onLogin(42);
  Task<void> logout = PushService::onLogout();
  EXPECT_TRUE(init.done() && login.done() && logout.done());
  EXPECT_FALSE(PushService::started());
  EXPECT_EQ(PushService::app, "user");
  ASSERT_TRUE(PushService::onRegister);
  // The hook reaches the platform's device registration.
  signIn();
  run(PushService::onRegister("jpush", "reg-1", true));
  EXPECT_EQ(last().path, "/push/v1/devices");
  EXPECT_EQ(last().jsonBody(), (nlohmann::json{{"channel", "jpush"}, {"token", "reg-1"}, {"sandbox", true}, {"app", "user"}}));
}

TEST_F(Push, WithAPushLibraryTheAliasFollowsTheUserAndFailuresAreOnlyLogged) {
  FakePush lib;
  PushService::useClientForTests(&lib);
  run(PushService::onLogin(42));  // before init: no alias
  EXPECT_TRUE(lib.calls.empty());

  lib.failSetup = true;
  run(PushService::init());
  EXPECT_FALSE(PushService::started());
  lib.failSetup = false;
  run(PushService::init());
  EXPECT_TRUE(PushService::started());
  run(PushService::onLogin(42));
  lib.failAlias = true;
  run(PushService::onLogin(43));
  run(PushService::onLogout());
  EXPECT_EQ(lib.calls, (std::vector<std::string>{"setup |developer|dev", "setup |developer|dev", "permission",
                                                 "alias u42", "alias u43", "delete alias"}));
  PushService::useClientForTests(nullptr);
}

}  // namespace
