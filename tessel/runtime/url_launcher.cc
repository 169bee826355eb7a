#include "runtime/url_launcher.h"

#include <glib.h>

#include <array>

#include "runtime/channel.h"

namespace url_launcher {

Task<bool> canLaunch(std::string url) {
  const channel::MethodChannel plugin(kChannel);
  channel::json args = {{"url", std::move(url)}};
  try {
    const channel::json answer = co_await plugin.invoke("canLaunch", std::move(args));
    co_return answer.is_boolean() && answer.get<bool>();
  } catch (const channel::PlatformError& e) {
    g_debug("url_launcher: canLaunch failed: %s", e.what());
  }
  co_return false;
}

Task<void> launch(std::string url, LaunchMode mode) {
  const channel::MethodChannel plugin(kChannel);
  // The desktop plugin opens everything in its default handler; the mode says what
  // the caller wants where a platform tells the two apart.
  channel::json args = {{"url", std::move(url)}, {"external", mode == LaunchMode::externalApplication}};
  co_await plugin.invoke("launch", std::move(args));
}

bool isOutgoingLink(std::string_view url) {
  const std::string text(url);
  const char* scheme = g_uri_peek_scheme(text.c_str());  // interned, lower case; null when none
  if (scheme == nullptr) return false;
  static constexpr std::array<std::string_view, 4> kAllowed = {"http", "https", "mailto", "tel"};
  for (std::string_view allowed : kAllowed)
    if (allowed == scheme) return true;
  return false;
}

Task<bool> openLink(std::string url) {
  if (!isOutgoingLink(url)) {
    g_debug("url_launcher: a link of another scheme stays in: %s", url.c_str());
    co_return false;
  }
  co_await launch(std::move(url), LaunchMode::externalApplication);
  co_return true;
}

}  // namespace url_launcher
