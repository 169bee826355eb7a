/*
 * Reads the published release over HTTP, compares its build with the local one and gives the
 * release back only when it is newer. Both offers take the same path: fetchJson gets the document,
 * the app's build is loaded, a reader turns the JSON into a struct, and the two builds are
 * compared. localBuild only parses what ApiClient::appBuild holds, so loadAppBuild is awaited
 * before it. A failed fetch yields no offer and leaves its error with the caller, whereas a field
 * of the wrong type is only logged.
 */
#include "shared/start/update_checker.h"

#include <glib.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "runtime/url_launcher.h"
#include "shared/client/api_client.h"
#include "shared/start/plain_get.h"

namespace update_checker {

namespace {

// One value for the whole process, returned by reference so that the test hook can replace it.
Platform& currentPlatform() {
  static Platform p = Platform::desktop;
  return p;
}

// Absent and null both mean the fallback, but a present value of another type throws: `"force":
// "yes"` costs the whole offer instead of counting as false. Everything except bool is checked as
// a text, so T has to be bool or std::string.
template <class T>
T field(const Json& obj, const char* key, T fallback) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) throw std::runtime_error(std::string("`") + key + "` is not a boolean");
  } else {
    if (!it->is_string()) throw std::runtime_error(std::string("`") + key + "` is not a text");
  }
  return it->get<T>();
}

// A number key, truncated toward zero.
int64_t buildOf(const Json& obj) {
  auto it = obj.find("build");
  if (it == obj.end() || it->is_null()) return 0;
  // Integers are taken before the double path, which would round large ones (a double is exact
  // only up to 2^53).
  if (it->is_number_integer()) return it->get<int64_t>();
  if (!it->is_number()) throw std::runtime_error("`build` is not a number");
  const double v = std::trunc(it->get<double>());
  // The bound sits just under 2^63 (about 9.22e18), beyond which the cast below is undefined.
  // Written as a negated comparison, it turns away NaN as well. A build of 214.9 passes as 214.
  if (!(std::fabs(v) < 9.2e18)) throw std::runtime_error("`build` is out of range");
  return static_cast<int64_t>(v);
}

// The manifest at `url` as JSON, or none for anything but a 200 reply with a JSON body.
// A missing manifest (404) means nothing is published; any other failure is kept in
// `failure` when given.
Task<std::optional<Json>> fetchJson(std::string url, CheckFailure failure) {
  try {
    const plain_get::Reply reply = co_await plain_get::get(std::move(url), kManifestTimeout);
    // A 404 leaves `failure` untouched, which is how the caller tells "nothing published" from a
    // failed check.
    if (reply.status == 404) co_return std::nullopt;
    if (reply.status != 200) throw std::runtime_error("the manifest answered " + std::to_string(reply.status));
    // With the length given, a NUL byte inside the body fails the check instead of ending it
    // early.
    if (!g_utf8_validate(reply.body.data(), static_cast<gssize>(reply.body.size()), nullptr))
      throw std::runtime_error("the manifest is not UTF-8");
    co_return Json::parse(reply.body);
  } catch (const std::exception& e) {
    g_debug("update check: the manifest could not be read: %s", e.what());
    // Written after the wait above, so the place `failure` points to has to live until this task
    // completes.
    if (failure != nullptr) *failure = std::current_exception();
  }
  co_return std::nullopt;
}

}  // namespace

Platform platform() { return currentPlatform(); }

std::optional<Json> desktopReleaseOf(const Json& doc) {
  if (!doc.is_object()) return std::nullopt;
  auto desktop = doc.find("desktop");
  if (desktop == doc.end() || !desktop->is_object()) return std::nullopt;
  auto user = desktop->find("user");
  if (user == desktop->end() || !user->is_object()) return std::nullopt;
  return *user;
}

DesktopRelease readDesktopRelease(const Json& release, const std::string& origin) {
  DesktopRelease r;
  r.build = buildOf(release);
  r.version = field<std::string>(release, "version", "");
  r.notes = field<std::string>(release, "notes", "");
  r.force = field<bool>(release, "force", false);
  r.page = field<std::string>(release, "page", "");
  // The page leaves for the browser: a server's address that is not a web page gives way
  // to the service's own download page.
  if (!isWebAddress(r.page)) r.page = origin + "/download#desktop";
  return r;
}

MobileRelease readMobileRelease(const Json& record) {
  MobileRelease r;
  r.build = buildOf(record);
  r.version = field<std::string>(record, "version", "");
  r.url = field<std::string>(record, "url", "");
  r.notes = field<std::string>(record, "notes", "");
  r.sha256 = field<std::string>(record, "sha256", "");
  // ASCII only, whatever the locale: "AB3F" becomes "ab3f".
  for (char& c : r.sha256) c = g_ascii_tolower(c);
  r.force = field<bool>(record, "force", false);
  return r;
}

int64_t localBuild() {
  if (!ApiClient::appBuild) return 0;
  const std::string& text = *ApiClient::appBuild;
  char* end = nullptr;
  // strtoll leaves errno alone on success, so an old value would look like an overflow. "214"
  // gives 214; "214-beta" stops at the dash and gives 0, as do a negative number and one too
  // large.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < 0) return 0;
  return v;
}

Task<std::optional<DesktopRelease>> desktopOffer(std::string origin, CheckFailure failure) {
  const std::string url = origin + "/appdist/versions.json";
  const std::optional<Json> doc = co_await fetchJson(url, failure);
  if (!doc) co_return std::nullopt;
  const std::optional<Json> release = desktopReleaseOf(*doc);
  co_await ApiClient::loadAppBuild();
  const int64_t local = localBuild();
  if (!release) co_return std::nullopt;
  try {
    DesktopRelease r = readDesktopRelease(*release, origin);
    // An unknown local build never offers anything on the desktop.
    if (local > 0 && local < r.build) co_return r;
  } catch (const std::exception& e) {
    g_debug("update check: a release field has the wrong type: %s", e.what());
  }
  co_return std::nullopt;
}

// Unlike the desktop check, this one accepts an unknown local build: it counts as 0, so a
// published build of 1 or more with a web address is offered. A record without `build` reads as 0
// and never is.
Task<std::optional<MobileRelease>> mobileOffer(std::string origin, CheckFailure failure) {
  const std::string url = origin + "/app/latest?app=user";
  const std::optional<Json> record = co_await fetchJson(url, failure);
  if (!record || !record->is_object()) co_return std::nullopt;
  co_await ApiClient::loadAppBuild();
  const int64_t local = localBuild();
  try {
    MobileRelease r = readMobileRelease(*record);
    // The package address goes to the download manager and the browser: web addresses only.
    if (local < r.build && isWebAddress(r.url)) co_return r;
  } catch (const std::exception& e) {
    g_debug("update check: a release field has the wrong type: %s", e.what());
  }
  co_return std::nullopt;
}

bool isWebAddress(const std::string& url) {
  const char* scheme = g_uri_peek_scheme(url.c_str());  // interned, lower case
  return scheme != nullptr && (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
}

Task<bool> openReleasePage(std::string url) {
  if (!isWebAddress(url)) {
    g_debug("update check: a release page of another scheme stays in");
    co_return false;
  }
  // Errors from the launcher end here as false, which lets the desktop dialog's button start this
  // without awaiting it.
  try {
    co_await url_launcher::launch(std::move(url), url_launcher::LaunchMode::externalApplication);
    co_return true;
  } catch (const std::exception& e) {
    g_debug("update check: the browser did not open: %s", e.what());
  }
  co_return false;
}

#ifdef KV_TEST_HOOKS
void setPlatformForTests(Platform p) { currentPlatform() = p; }
#endif

}  // namespace update_checker
