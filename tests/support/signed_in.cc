/*
 * Builds the fixture in a fixed order: private store, fake platform, then the app context around a
 * client. Signing in plants a session straight into that client, with no login call. The checks
 * then look at the exception a call threw or at the newest request the platform logged.
 */
#include "support/signed_in.h"

#include "runtime/kv_clock.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"

// Runs while `store_` is initialised, ahead of `app`, whose initialiser asks for
// prefs::instance().
PlatformTest::PrivateStore::PrivateStore(const TempDir& dir) {
  prefs::useStoreAt(dir.file("prefs.sqlite"));
  secrets::forceFallback(true);
  // These callbacks are static, so one set by an earlier test would outlive it.
  ApiClient::onSessionCleared = nullptr;
  ApiClient::onUnauthorized = nullptr;
}

PlatformTest::PlatformTest() : app(std::make_unique<ApiClient>(fp.origin()), prefs::instance()), api(app.api()) {}

PlatformTest::~PlatformTest() {
  // The clock is shared by the whole process, so a virtual one must not reach the next test.
  if (kv_clock::isVirtual()) kv_clock::useReal();
}

fake::User PlatformTest::signIn(const std::string& role, const std::string& name, std::optional<std::string> phone) {
  auto [user, token] = fp.signedInUser(name, role);
  api.testSession({.token = token, .userId = user.id, .name = user.name, .phone = std::move(phone), .role = user.role});
  return user;
}

ApiClient::TestSession PlatformTest::session() const {
  return {.token = api.token(),
          .userId = api.userId(),
          .name = api.name(),
          .phone = api.phone(),
          .role = api.role(),
          .shopId = api.shopId(),
          .tokenAt = api.tokenAt()};
}

void PlatformTest::expectBadReply(const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "call succeeded";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.message, api_errors::kFormat);
    // Stops here when there is no text, because the next line dereferences `detail`.
    ASSERT_TRUE(e.detail && e.detail->is_string());
    EXPECT_FALSE(e.detail->get<std::string>().empty());
  }
}

// Needs at least one logged request; expectRequest asserts that first.
const fake::RecordedRequest& PlatformTest::last() const { return fp.requests().back(); }

void PlatformTest::expectRequest(const std::string& method, const std::string& path, const std::string& query,
                                 const std::string& body) {
  ASSERT_FALSE(fp.requests().empty());
  EXPECT_EQ(last().method, method);
  EXPECT_EQ(last().path, path);
  EXPECT_EQ(last().rawQuery, query);
  if (!body.empty()) {
    EXPECT_EQ(last().body, body);
  }
}
