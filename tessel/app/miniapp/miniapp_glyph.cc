#include "app/miniapp/miniapp_glyph.h"

#include <glib.h>

#include "runtime/text.h"
#include "shared/client/api_config.h"
#include "shared/client/url_build.h"
#include "shared/kit/brand.h"

namespace container {

namespace {

bool isIdeograph(gunichar c) {
  return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F);
}

}  // namespace

std::string miniAppGlyphOf(const models::MiniAppCard& card) {
  const std::string t = text::trim(card.icon);
  // The order matters: g_utf8_get_char() needs valid UTF-8, so validation comes before it. An icon
  // of two ideographs fails the length test and the name's initial is used.
  if (!t.empty() && text::codePointLength(t) == 1 && g_utf8_validate(t.c_str(), static_cast<gssize>(t.size()), nullptr) &&
      isIdeograph(g_utf8_get_char(t.c_str())))
    return t;
  return brand::kvInitialOf(card.name);
}

std::optional<std::string> miniAppPictureOf(const models::MiniAppCard& card, const std::string& base) {
  const std::string u = text::trim(card.icon);
  if (u.rfind("/img/", 0) == 0) return base + u;
  if (u.rfind("http", 0) == 0) return u;
  return std::nullopt;
}

std::optional<std::string> miniAppWebUrl(const std::string& appId) {
  try {
    // The id may come from a sender: encoded, it cannot reach another path of the site.
    return api_config::webOrigin() + "/web/#/m/" + url_build::segment(appId);
  } catch (const url_build::BadSegment&) {
    // An id that cannot be a segment becomes "no address", so openMiniApp() shows its message
    // without the button.
    return std::nullopt;
  }
}

}  // namespace container
