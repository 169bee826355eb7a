// Mini-apps: the panel, the catalogue, details, stars, reports and the user's data.
#include "shared/client/api_args.h"
#include "shared/client/api_client.h"
#include "shared/client/api_shape.h"
#include "shared/models/miniapp_models.h"
#include "runtime/text.h"

using namespace models;

using api_shape::path;
using api_shape::send;
using Json = ApiClient::Json;

Task<MiniAppMine> ApiClient::miniAppMine() {
  return api_shape::recordCall<MiniAppMine>(*this, "GET", path({"mini-apps", "me"}));
}

Task<MiniAppCatalog> ApiClient::miniAppCatalog(MiniAppCatalogQuery c) {
  url_build::Query q;
  // An unset kind or category sends no key at all, so the server can tell "not filtered" from a
  // filter with a blank value.
  if (c.kind) q.emplace_back("kind", *c.kind);
  if (c.category) q.emplace_back("category", *c.category);
  // The search text is trimmed first, so a box holding only spaces sends no q, and " tea " goes
  // out as "tea".
  if (std::string text = text::trim(c.q); !text.empty()) q.emplace_back("q", text);
  // The cursor is fixed at "0", so this call has no way to ask for a later page; only c.limit
  // changes how much is asked for.
  q.emplace_back("cursor", "0");
  q.emplace_back("limit", std::to_string(c.limit));
  return api_shape::recordOf<MiniAppCatalog>(
      send(*this, "GET", path({"mini-apps", "catalog"}), api_shape::withQuery(std::move(q))));
}

Task<MiniAppDetail> ApiClient::miniAppDetail(std::string appid) {
  return api_shape::recordCall<MiniAppDetail>(*this, "GET", path({"mini-apps", appid}));
}

Task<void> ApiClient::miniAppStar(std::string appid, bool on) {
  // Both directions share one path and differ only in the verb. The reply body is dropped, but a
  // failed call still reaches the caller through ignored.
  return api_shape::ignored(send(*this, on ? "POST" : "DELETE", path({"mini-apps", appid, "star"})));
}

Task<void> ApiClient::miniAppReport(std::string appid, std::string reasonCode, std::string detail) {
  Json body{{"reason_code", reasonCode}, {"detail", detail}};
  return api_shape::ignored(send(*this, "POST", path({"mini-apps", appid, "report"}), api_shape::withBody(std::move(body))));
}

Task<std::vector<MiniAppDataItem>> ApiClient::miniAppDataList() {
  auto target = path({"mini-apps", "me", "data"});
  const Json reply = co_await send(*this, "GET", std::move(target));
  std::vector<MiniAppDataItem> out;
  // The false lets a missing or null items give an empty result. One entry that cannot be read
  // fails the whole call instead of being skipped.
  for (const auto& e : api_shape::listAt(reply, "items", false, "mini-app data"))
    out.push_back(api_shape::record<MiniAppDataItem>(e));
  co_return out;
}

Task<int64_t> ApiClient::miniAppClearData(std::string appid, bool all) {
  auto target = path({"mini-apps", appid, "data"});
  url_build::Query q{{"scope", all ? "all" : "storage"}};
  const Json reply = co_await send(*this, "DELETE", std::move(target), api_shape::withQuery(std::move(q)));
  const Json& o = api_shape::object(reply, "clear reply");
  auto it = o.find("removed_keys");
  // A missing or null count is read as 0 keys removed. Any other value goes through countOf, so a
  // string such as "3" fails the call.
  if (it == o.end() || it->is_null()) co_return 0;
  co_return api_shape::countOf(*it, "removed_keys");
}

Task<Json> ApiClient::miniAppExport(std::string appid) {
  // The same path as miniAppClearData uses, told apart by the verb and the export flag.
  return api_shape::objectOf(
      send(*this, "GET", path({"mini-apps", appid, "data"}), api_shape::withQuery(url_build::Query{{"export", "true"}})),
      "export");
}

Task<void> ApiClient::miniAppRevokeGrant(std::string appid) {
  return api_shape::ignored(send(*this, "DELETE", path({"mini-apps", appid, "grants", "profile"})));
}
