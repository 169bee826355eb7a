// Whether a newer build has been published, and the offer of it. Two paths, chosen by a
// platform test at the start of each check: the desktop path (this build, always) reads
// the release manifest /appdist/versions.json and offers a download page; the mobile path
// reads /app/latest?app=user and can download, verify and install the Android package
// through the installer plugin (its dialog state is UpdateDialogState). Both compare
// integer build numbers; the version text is only shown.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "runtime/kv_clock.h"
#include "runtime/task.h"

namespace Gtk {
class Widget;
}
class ApiClient;

namespace update_checker {

using Json = nlohmann::json;

inline constexpr auto kManifestTimeout = std::chrono::seconds(8);

enum class Platform {
  desktop,  // this build
  android,  // the mobile path with in-app installation
  other,    // the mobile path, every update through the browser
};
Platform platform();

// The desktop build of the customer app in a release manifest.
struct DesktopRelease {
  int64_t build = 0;
  std::string version;
  std::string notes;
  bool force = false;
  std::string page;
};

// The latest-release record of the mobile path.
struct MobileRelease {
  int64_t build = 0;
  std::string version;
  std::string url;
  std::string notes;
  std::string sha256;  // lower case
  bool force = false;
};

// The object at desktop → user when each step is an object; none otherwise.
std::optional<Json> desktopReleaseOf(const Json& doc);
// The keys with their defaults (`page`: `origin` + "/download#desktop", also in place of
// an address that is not a web page); a key of the wrong type throws std::runtime_error.
DesktopRelease readDesktopRelease(const Json& release, const std::string& origin);
MobileRelease readMobileRelease(const Json& record);

// The local build number: the client's build as a decimal integer, 0 when unknown.
int64_t localBuild();

// Where a check could not read its manifest (no connection, a deadline, a failing server,
// a body that is no JSON), it keeps the error here when given a place for it.
using CheckFailure = std::exception_ptr*;
// The desktop check up to its dialog: the release to offer, or none. Never fails.
Task<std::optional<DesktopRelease>> desktopOffer(std::string origin, CheckFailure failure = nullptr);
// The mobile check up to its dialog; a package address that is not a web address offers
// nothing. Never fails.
Task<std::optional<MobileRelease>> mobileOffer(std::string origin, CheckFailure failure = nullptr);

// http and https: the only addresses of a release that leave the app.
bool isWebAddress(const std::string& url);
// Opens a page of the release in the browser; only web addresses leave. False when
// nothing was opened.
Task<bool> openReleasePage(std::string url);

// Runs the check from the calling screen (`context`) against `client`'s origin and
// offers what it finds in a dialog; completes when that dialog has closed (a forced
// one never does), or at once when there is nothing to offer. Never fails.
Task<void> checkForUpdate(Gtk::Widget& context, const ApiClient& client);

// How a check ended: a release was offered, there was none, or it failed (`error` set).
struct CheckOutcome {
  enum class Kind { offered, none, failed };
  Kind kind = Kind::none;
  std::exception_ptr error;
};
// The same check, telling how it ended.
Task<CheckOutcome> checkForUpdateOutcome(Gtk::Widget& context, const ApiClient& client);

#ifdef KV_TEST_HOOKS
void setPlatformForTests(Platform p);
#endif

}  // namespace update_checker
