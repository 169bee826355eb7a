// The fake platform's sign-in area: SMS codes with the slider check, SMS sign-in, token
// refresh, the profile, QR-login sessions, and the seed's demo user. Tests reach the
// model through platform.model<area_auth::Model>().
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace area_auth {

struct Profile {
  bool identityVerified = false;
  std::string realName;
  std::string createdAt = "2024-05-01T10:00:00+08:00";
  std::string birthday;
  bool marketingPush = true;
  std::string avatarUrl;
  bool deletionRequested = false;
  // A restriction on the account: "" for none, "frozen" or another level; the action an
  // appeal of type "risk_flag" names (0: nothing to appeal).
  std::string riskLevel;
  std::string riskNote;
  int64_t riskActionId = 0;
};

struct QrSession {
  std::string sid;
  std::string secret;
  std::string platform;
  std::string client = "desktop";
  std::string createdAt;
  std::string state = "pending";  // pending, scanned, confirmed, cancelled, expired
  int64_t scannedBy = 0;
  bool oneClick = false;        // asked from a remembered device: the push went to its owner
  std::string prevDeviceKey;    // the device this sign-in replaces
  int64_t serial = 0;           // creation order
  nlohmann::json grant;  // once confirmed
  std::vector<std::shared_ptr<fake::Responder>> waiting;
};

struct LoginDevice {
  int64_t id = 0;
  int64_t userId = 0;
  std::string deviceId;
  std::string platform;
  std::string token;
  std::string deviceKey;  // QR and one-click sign-ins: what the device sends back for one click
  // What the login-device list shows of a QR sign-in.
  std::string device = {};
  std::string client = {};  // "desktop" or "web"
  std::string ip = {};
  std::string lastUsedAt = {};
};

struct Model {
  bool devCodes = true;                       // answer dev_code like a development server
  std::set<std::string> captchaPhones;        // these phones must pass the slider first
  std::map<std::string, std::string> roles;   // phone → role for new sign-ins (default customer)
  std::map<std::string, std::string> codes;   // phone → the code last sent
  std::map<std::string, std::string> fixedCodes;  // phone → the code it is always sent
  std::map<std::string, int64_t> phoneUsers;  // phone → user signed in by SMS
  std::map<std::string, int> sliderTickets;   // ticket → target
  std::map<int64_t, Profile> profiles;
  std::map<std::string, QrSession> qr;
  std::vector<LoginDevice> devices;
};

// The demo user whom every area's per-user seed data belongs to. SMS sign-in with
// kDemoPhone (code kDemoCode, which the server also hands out as its dev code) is this user.
inline constexpr const char* kDemoPhone = "13800138000";
inline constexpr const char* kDemoCode = "123456";
inline constexpr const char* kDemoName = "演示用户";
// A seeded account under a "frozen" restriction that it may appeal (sign-in code kDemoCode).
inline constexpr const char* kFrozenPhone = "13800138009";
inline constexpr int64_t kFrozenRiskAction = 9001;
// A seeded account without orders, which may delete itself (sign-in code kDemoCode).
inline constexpr const char* kNoOrdersPhone = "13800138010";
// The demo user's id; made, with its phone registered for sign-in, on first use.
int64_t demoUser(fake::FakePlatform& p);

// Records a login device for the token (sign-in, QR confirmation); returns it.
LoginDevice& addDevice(fake::FakePlatform& p, int64_t userId, const std::string& deviceId,
                       const std::string& platform, const std::string& token);

// A session token of a QR or one-click sign-in: three base64url parts whose payload
// carries the login device's id as "ld"; live for the user.
std::string deviceToken(fake::FakePlatform& p, int64_t userId, int64_t deviceId);
// The shown name of a QR sign-in's device from the platform it named.
std::string deviceName(const std::string& platform, const std::string& client);

// Test hooks of QR sessions: the code expires now (a waiting poll hears it at once); the
// newest session.
void expireQr(fake::FakePlatform& p, const std::string& sid);
const QrSession* newestQr(fake::FakePlatform& p);

}  // namespace area_auth
