/*
 * Takes links apart with GLib's URI functions and decides whether they point at the service and
 * whom they name. parseLink splits the text but leaves path and query encoded; pathSegments and
 * queryParam decode them afterwards, so an escaped separator cannot change the structure.
 * cardRefOf runs the whole chain: trim, parse, check scheme, host, user info and port, then match
 * the segments.
 */
#include "shared/client/link_paths.h"

#include <glib.h>

#include <algorithm>
#include <charconv>

#include "runtime/text.h"
#include "shared/client/api_config.h"

namespace links {

namespace {

std::string lower(std::string s) {
  // The parameter is unsigned char so bytes above 127 do not arrive negative; the ASCII mapping
  // keeps the result independent of the locale.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return s;
}


std::string webHost() {
  // Parsed once, on the first call, and kept for the run; an origin that does not parse leaves the
  // host empty.
  static const std::string host = [] {
    const auto parts = parseLink(api_config::webOrigin());
    return parts ? parts->host : std::string();
  }();
  return host;
}
}  // namespace

std::optional<LinkParts> parseLink(const std::string& text) {
  gchar *scheme = nullptr, *userinfo = nullptr, *host = nullptr, *path = nullptr, *query = nullptr;
  gint port = -1;
  if (!g_uri_split(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), &scheme,
                   &userinfo, &host, &port, &path, &query, nullptr, nullptr)) {
    return std::nullopt;
  }
  LinkParts p;
  p.scheme = lower(scheme != nullptr ? scheme : "");
  if (userinfo != nullptr) p.userinfo = userinfo;
  p.host = lower(host != nullptr ? host : "");
  p.port = port;
  p.path = path != nullptr ? path : "";
  p.query = query != nullptr ? query : "";
  g_free(scheme);
  g_free(userinfo);
  g_free(host);
  g_free(path);
  g_free(query);
  return p;
}

bool isServiceHost(const std::string& host) {
  const std::string web = webHost();
  const std::string h = lower(host);
  // Without the empty check, a link with no host would equal an unparsed web origin and pass as
  // the service's.
  return !web.empty() && (h == web || h == "www." + web);
}

std::optional<std::vector<std::string>> pathSegments(const std::string& rawPath) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= rawPath.size()) {
    // With no further slash, the clamp to the size makes start one past the end and stops the
    // loop. "/u/abc" gives "", "u" and "abc", and the empty one is skipped.
    const size_t slash = std::min(rawPath.find('/', start), rawPath.size());
    const std::string raw = rawPath.substr(start, slash - start);
    if (!raw.empty()) {
      gchar* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
      if (decoded == nullptr) return std::nullopt;
      if (*decoded != '\0') out.emplace_back(decoded);
      g_free(decoded);
    }
    start = slash + 1;
  }
  return out;
}

std::optional<std::string> queryParam(const std::string& rawQuery, const std::string& name) {
  // The form flag reads "+" as a space. A malformed escape anywhere in the query fails the whole
  // parse, so intact parameters read as none too.
  GHashTable* params = g_uri_parse_params(rawQuery.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
  if (params == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (const auto* v = static_cast<const char*>(g_hash_table_lookup(params, name.c_str()))) out = v;
  g_hash_table_unref(params);
  return out;
}

std::optional<int64_t> parseInteger(const std::string& text) {
  int64_t v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  // from_chars accepts a minus but no plus, so a leading plus is stepped over: "+7" gives 7, while
  // "+" alone, "12a" and an overflow give none.
  if (b != e && *b == '+') ++b;
  const auto [end, ec] = std::from_chars(b, e, v);
  if (b == e || ec != std::errc() || end != e) return std::nullopt;
  return v;
}

bool isVideoId(const std::string& text) {
  static const text::Regex kId("^sv[1-9A-HJ-NP-Za-km-z]{10}$");
  return kId.matches(text);
}

std::optional<CardRef> cardRefOf(const std::string& text) {
  // One letter, 3 to 30 middle characters and a closing letter or digit make 5 to 32 in all.
  // Underscores may not double or end the name: "ab_cd" matches, "ab__c" does not.
  static const text::Regex kUsername("^[A-Za-z](?:[A-Za-z0-9]|_(?!_)){3,30}[A-Za-z0-9]$");
  static const text::Regex kPublicId("^[1-9A-HJ-NP-Za-km-z]{8,16}$");
  const auto link = parseLink(::text::trimmedAscii(text));
  if (!link || (link->scheme != "https" && link->scheme != "http") || !isServiceHost(link->host) || link->userinfo) {
    return std::nullopt;
  }
  // An explicit port passes only when it is the scheme's default, so https with 443 is accepted
  // and https with 80 is not.
  if (link->port != -1 && link->port != (link->scheme == "https" ? 443 : 80)) return std::nullopt;
  const auto segs = pathSegments(link->path);
  if (!segs) return std::nullopt;
  if (segs->size() == 1 && (*segs)[0].starts_with("@")) {
    const std::string name = (*segs)[0].substr(1);
    if (!kUsername.matches(name)) return std::nullopt;
    return CardRef{std::nullopt, name};
  }
  if (segs->size() == 2 && (*segs)[0] == "u" && kPublicId.matches((*segs)[1])) return CardRef{(*segs)[1], std::nullopt};
  return std::nullopt;
}

}  // namespace links
