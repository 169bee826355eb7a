#include "app/miniapp/miniapp_link.h"

#include <glib.h>

#include <vector>

#include "runtime/text.h"

namespace {

// The path's segments, percent-decoded; a leading "/" gives no empty first segment, a
// trailing one an empty last segment. None when a segment does not decode.
std::optional<std::vector<std::string>> segmentsOf(const std::string& path) {
  std::vector<std::string> out;
  if (path.empty()) return out;
  size_t start = path.front() == '/' ? 1 : 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string raw = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    gchar* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
    if (decoded == nullptr) return std::nullopt;
    out.emplace_back(decoded);
    g_free(decoded);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace

std::optional<MiniAppLink> MiniAppLinkPage::parse(std::string_view uri) {
  static const text::Regex kAppId("^kv[0-9a-f]{16}$");
  static const text::Regex kStartParam("^[A-Za-z0-9_-]{1,64}$");

  const std::string text(uri);
  gchar* path = nullptr;
  gchar* query = nullptr;
  // Scheme, host, port and fragment are not looked at.
  if (!g_uri_split(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr,
                   nullptr, nullptr, nullptr, &path, &query, nullptr, nullptr)) {
    return std::nullopt;
  }
  const std::string pathText = path != nullptr ? path : "";
  const std::string queryText = query != nullptr ? query : "";
  g_free(path);
  g_free(query);

  const auto segments = segmentsOf(pathText);
  if (!segments || segments->size() != 2 || (*segments)[0] != "m" || !kAppId.matches((*segments)[1])) {
    return std::nullopt;
  }
  MiniAppLink link;
  link.appId = (*segments)[1];
  // A query that does not decode drops the parameters, never the link.
  if (GHashTable* params = g_uri_parse_params(queryText.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr)) {
    if (const auto* start = static_cast<const char*>(g_hash_table_lookup(params, "startapp"))) {
      if (kStartParam.matches(start)) link.startParam = start;
    }
    const auto* v = static_cast<const char*>(g_hash_table_lookup(params, "v"));
    link.trial = v != nullptr && std::string_view(v) == "trial";
    g_hash_table_unref(params);
  }
  return link;
}
