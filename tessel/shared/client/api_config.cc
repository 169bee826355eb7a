/*
 * Holds the API and web origins compiled into the build and hands out copies of them. The first
 * read of an origin marks it as read for the rest of the process, and the setters of test builds
 * replace a value only before that mark. Both settings share one mutex, so a read and a test
 * change cannot interleave.
 */
#include "shared/client/api_config.h"

#include <glib.h>

#include <mutex>

namespace api_config {
namespace {

struct Setting {
  std::string value;
  bool read = false;
};

std::mutex& lock() {
  static std::mutex m;
  return m;
}

Setting& api() {
  static Setting s{KV_API_ORIGIN};
  return s;
}

Setting& web() {
  static Setting s{KV_WEB_ORIGIN};
  return s;
}

// Copies the value and sets the flag under one lock; otherwise a test setter could still change
// the origin after a caller had taken the old one.
std::string readOnce(Setting& s) {
  std::lock_guard<std::mutex> g(lock());
  s.read = true;
  return s.value;
}

#ifdef KV_TEST_HOOKS
// "scheme://host[:port]" with scheme http or https and nothing after the authority.
bool isOrigin(const std::string& text) {
  // With no flags GLib leaves an empty path empty, so an origin that ends in "/" fails on its path
  // below.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool ok = (g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0) && host != nullptr &&
                  *host != '\0' && *g_uri_get_path(uri) == '\0' && g_uri_get_query(uri) == nullptr &&
                  g_uri_get_fragment(uri) == nullptr && g_uri_get_userinfo(uri) == nullptr;
  g_uri_unref(uri);
  return ok;
}

bool setForTests(Setting& s, const char* what, const std::string& origin) {
  std::lock_guard<std::mutex> g(lock());
  if (s.read) {
    g_warning("api_config: the %s origin was already read; not changing it to %s", what, origin.c_str());
    return false;
  }
  if (!isOrigin(origin)) {
    g_warning("api_config: not an http(s) origin: %s", origin.c_str());
    return false;
  }
  s.value = origin;
  return true;
}
#endif

}  // namespace

std::string apiOrigin() { return readOnce(api()); }
std::string webOrigin() { return readOnce(web()); }

std::string webHost() {
  // Goes through webOrigin(), so asking for the host also marks the web origin as read. A port, if
  // present, stays in the result.
  std::string origin = webOrigin();
  if (const size_t at = origin.find("://"); at != std::string::npos) origin = origin.substr(at + 3);
  return origin;
}

#ifdef KV_TEST_HOOKS
bool setApiOriginForTests(const std::string& origin) { return setForTests(api(), "API", origin); }
bool setWebOriginForTests(const std::string& origin) { return setForTests(web(), "web", origin); }
#endif

}  // namespace api_config
