// The one client of the platform's REST API: session, headers, deadlines, error
// conversion, the account calls and uploads. One session serves the whole run; pages
// and area clients receive it and never own it. A page talks through `within(scope)`,
// a handle on the same session whose calls end when the page's scope does.
//
// This header stays narrow (no libsoup, no GIO, no records): records are declared by
// name, a caller includes the ones it reads, and the call arguments are in api_args.h.
#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "runtime/kv_clock.h"
#include "runtime/task.h"
#include "shared/client/api_errors.h"
#include "shared/client/url_build.h"
#include "shared/models/records_fwd.h"

class CancelScope;
typedef struct _GCancellable GCancellable;

struct NewOrder;
struct DeliveryFeeQuery;
struct ReviewForm;
struct MerchantQuery;
struct MerchantSearch;
struct SearchSuggestions;
struct MenuQuery;
struct DishCategory;
struct HotelQuery;
struct StayBooking;
struct MiniAppCatalogQuery;

// The options of ApiClient's calls, outside the class so that their members' defaults
// can serve the calls' `= {}` arguments inside it.
struct ApiRequestOptions {
  std::optional<nlohmann::ordered_json> body = {};
  std::optional<url_build::Query> query = {};
};
struct ApiCallOptions {
  std::optional<nlohmann::ordered_json> body = {};
  std::vector<std::pair<std::string, std::string>> headers = {};  // in sending order
  std::optional<url_build::Query> query = {};
  std::optional<kv_clock::Duration> timeout = {};
  // Session headers left out of this request ("Authorization" for an anonymous
  // report); `headers` above only replace, never remove.
  std::vector<std::string> omitHeaders = {};
  // A request that the service takes once however often it arrives (a POST keyed by an id
  // it consumes) may go on a kept connection; libsoup opens a new one for any other POST.
  bool idempotent = false;
};

class ApiClient {
 public:
  using Json = nlohmann::ordered_json;
  using Headers = std::vector<std::pair<std::string, std::string>>;  // in sending order
  using Duration = kv_clock::Duration;
  using Bytes = std::vector<std::uint8_t>;

  static constexpr Duration kDefaultTimeout = std::chrono::seconds(15);
  static constexpr Duration kRefreshAge = std::chrono::hours(24);

  using RequestOptions = ApiRequestOptions;

  // The origin comes from api_config (a build setting); tests may pass their own.
  ApiClient();
  explicit ApiClient(std::string origin);
  ~ApiClient();
  ApiClient(ApiClient&&) noexcept;
  ApiClient& operator=(ApiClient&&) noexcept;
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // A handle on this session whose calls end with `scope`: an ended scope makes them
  // fail with Cancelled, not with an ApiException. The scope must outlive the handle's
  // calls' start; the handle keeps what it needs of it.
  ApiClient within(const CancelScope& scope) const;

  // ---- the session, read-only; it changes by sign-in, refresh and sign-out ----
  const std::string& baseUrl() const;  // no trailing slash
  const std::optional<std::string>& token() const;
  const std::optional<kv_clock::WallTime>& tokenAt() const;  // issued or last refreshed
  bool refreshing() const;
  const std::optional<int64_t>& userId() const;
  const std::optional<std::string>& name() const;
  const std::optional<std::string>& phone() const;
  const std::optional<std::string>& role() const;
  const std::optional<int64_t>& shopId() const;
  bool signedIn() const { return token().has_value(); }
  // Emitted after every change of the fields above (sign-in, refresh, sign-out, name).
  sigc::signal<void()>& sessionChanged();

  Duration timeout() const;
  void setTimeout(Duration limit);

  inline static std::optional<std::string> appBuild;
  inline static bool appBuildTried = false;
  // Called after a 401 outside /auth/ has cleared the session.
  inline static std::function<void()> onUnauthorized;
  // Called whenever the session is cleared.
  inline static std::function<void()> onSessionCleared;

#ifdef KV_TEST_HOOKS
  // Tests: takes a session as a sign-in would (nothing is stored). Unset fields clear.
  struct TestSession {
    std::optional<std::string> token = {};
    std::optional<int64_t> userId = {};
    std::optional<std::string> name = {}, phone = {}, role = {};
    std::optional<int64_t> shopId = {};
    std::optional<kv_clock::WallTime> tokenAt = {};  // now when unset and a token is given
  };
  void testSession(TestSession s);
#endif

  // ---- generic call ----
  // The decoded reply (null for an empty one). Throws ApiException.
  Task<Json> requestJson(std::string method, std::string path, RequestOptions opts = {});

  // ---- helpers ----
  static Task<void> loadAppBuild();
  // "/x" → baseUrl + "/x"; anything else unchanged.
  std::string resolveUrl(const std::string& url) const;
  std::string wsBaseUrl() const;

  // ---- session ----
  Task<bool> restoreSession();
  Task<void> clearSession();
  Task<std::optional<std::string>> sendSmsCode(std::string phone, std::string ticket = "",
                                               std::optional<int64_t> slide = std::nullopt);
  Task<Json> sliderChallenge();
  Task<void> smsLogin(std::string phone, std::string code);
  Task<void> adoptQrLogin(Json grant);

  // ---- account, devices, service ----
  struct ProfileChanges {
    std::optional<std::string> name = {};
    std::optional<std::string> avatarUrl = {};
    std::optional<std::string> birthday = {};
    std::optional<bool> marketingPush = {};
  };
  Task<models::UserProfile> me();
  Task<models::UserProfile> updateMe(ProfileChanges changes);
  Task<Json> identityStatus();
  Task<Json> verifyIdentity(std::string realName, std::string idNo);
  Task<Json> deleteAccount();
  Task<Json> createQrLogin(std::string platform, std::string deviceKey = "", std::string prevDeviceKey = "");
  Task<Json> pollQrLogin(std::string sid, std::string secret, std::string state);
  Task<Json> cancelQrLogin(std::string sid);
  Task<Json> confirmQrLogin(std::string sid);
  Task<Json> scanQrLogin(std::string sid);
  Task<Json> loginDevices();
  Task<Json> removeLoginDevice(int64_t id);
  Task<Json> createAgentToken(std::string name, std::vector<std::string> scopes);
  Task<Json> revokeAgentToken(int64_t id);
  Task<Json> agentActivity();
  Task<void> registerPushDevice(std::string channel, std::string pushToken, bool sandbox);
  Task<Json> trackEvents(Json events);
  Task<Json> platformConfig();
  Task<std::vector<std::string>> visibleChannels();
  Task<std::optional<models::CreditBrief>> myCreditBrief();

  // ---- uploads ----
  static constexpr Duration kMediaTimeout = std::chrono::seconds(180);
  static constexpr Duration kChunkTimeout = std::chrono::seconds(120);
  static constexpr Duration kImageTimeout = std::chrono::seconds(30);
  Task<Json> uploadMediaBytes(Bytes bytes, std::string fileName, std::string kind, std::string purpose = "chat",
                              Duration limit = kMediaTimeout);
  Task<Json> putMediaChunk(std::string uploadId, int64_t index, Bytes bytes);
  // The stored image's address.
  Task<std::string> uploadImage(Bytes bytes, std::string fileName, std::string purpose,
                                Duration limit = kImageTimeout);

  // ---- business calls (orders, shops, places, stays, vouchers, mini-apps, service) ----
#include "shared/client/api_calls.inc"

  // ---- internals (public for the area clients and their tests) ----
  using CallOptions = ApiCallOptions;
  // Every call goes through here: refresh, headers, deadlines, the 401 rule, and every
  // failure as an ApiException (Cancelled passes when this handle's scope ended).
  Task<Json> _request(std::string method, std::string path, CallOptions opts = {});
  Headers _headers() const;

  struct Impl;

 private:
  ApiClient(std::shared_ptr<Impl> impl, GCancellable* scope);
  Task<Json> _rawRequest(std::string method, std::string path, CallOptions opts);
  Task<void> _maybeRefreshToken();
  // A call whose reply must be a JSON object.
  Task<Json> _object(std::string method, std::string path, CallOptions opts = {});
  // A call whose path is built inside it (a refused segment fails the call).
  Task<Json> _at(std::string method, const std::function<std::string()>& makePath, CallOptions opts = {},
                 bool object = false);
  // Sign-in: the session is taken only when its role is "customer".
  void _adopt(std::string newToken, int64_t newUserId, std::string newName, std::optional<std::string> newPhone,
              std::optional<std::string> newRole);

  std::shared_ptr<Impl> impl_;
  GCancellable* scope_ = nullptr;  // a reference of our own; null on the root handle
};
