/*
 * Small text readers behind QR sign-in: one takes the session id out of a scanned link, one takes
 * a device number out of a session token, and one formats a timestamp for display. The two readers
 * check their input step by step and return an empty optional at the first mismatch, so a caller
 * handles bad text as a plain "none".
 */
#include "app/qr_login/qr_login.h"

#include <glib.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "runtime/text.h"
#include "shared/client/api_config.h"
#include "shared/client/link_paths.h"
#include "shared/models/iso_time.h"

namespace qr_login {

std::optional<std::string> loginSidOf(const std::string& raw) {
  static const text::Regex sidPattern("^[A-Za-z0-9_-]{32,64}$");
  const std::optional<links::LinkParts> link = links::parseLink(text::trim(raw));
  if (!link || (link->scheme != "https" && link->scheme != "http") || link->host.empty()) return std::nullopt;
  const std::optional<links::LinkParts> api = links::parseLink(api_config::apiOrigin());
  // The host of the configured API origin counts too, so links of a differently configured server
  // are accepted.
  if (!links::isServiceHost(link->host) && !(api && !api->host.empty() && api->host == link->host)) return std::nullopt;
  const auto segs = links::pathSegments(link->path);
  // Exactly two segments are needed, and the id must match whole: 31 characters after "/l/" fail,
  // 32 pass.
  if (!segs || segs->size() != 2 || (*segs)[0] != "l" || !sidPattern.matches((*segs)[1])) return std::nullopt;
  return (*segs)[1];
}

std::optional<int64_t> loginDeviceOfToken(const std::optional<std::string>& token) {
  if (!token) return std::nullopt;
  std::vector<std::string> parts;
  std::string cur;
  for (char c : *token) {
    if (c == '.') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last part has no dot after it, so it is added here: "a.b.c" gives three parts, "a.b" two.
  parts.push_back(cur);
  if (parts.size() != 3) return std::nullopt;
  std::string payload = parts[1];
  // The payload uses the URL alphabet, which GLib's decoder does not know. It skips foreign
  // characters silently, so they are refused here; the padding then brings a 6-character payload
  // to 8.
  for (char& c : payload) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (!g_ascii_isalnum(c) && c != '+' && c != '/' && c != '=') return std::nullopt;
  }
  while (payload.size() % 4 != 0) payload += '=';
  gsize len = 0;
  guchar* bytes = g_base64_decode(payload.c_str(), &len);
  const std::string decoded(reinterpret_cast<const char*>(bytes), len);
  g_free(bytes);
  if (!g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr)) return std::nullopt;
  try {
    const nlohmann::json j = nlohmann::json::parse(decoded);
    if (!j.is_object()) return std::nullopt;
    auto it = j.find("ld");
    if (it == j.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    // 9e18 lies below the int64 limit of about 9.22e18, so the casts below cannot overflow.
    if (!std::isfinite(v) || std::fabs(v) >= 9e18) return std::nullopt;
    // Integers bypass the double, which is exact only up to 2^53: 9007199254740993 would come back
    // as 9007199254740992.
    if (it->is_number_integer()) return it->is_number_unsigned() ? static_cast<int64_t>(it->get<uint64_t>()) : it->get<int64_t>();
    return static_cast<int64_t>(std::trunc(v));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string monthDayTime(const std::string& iso) {
  const std::optional<iso_time::WallTime> t = iso_time::parse(iso);
  if (!t) return "";
  const iso_time::Local l = iso_time::local(*t);
  char buf[64];
  g_snprintf(buf, sizeof buf, "%d 月 %d 日 %02d:%02d", l.month, l.day, l.hour, l.minute);
  return buf;
}

}  // namespace qr_login
