// Support, credit, food safety, AI bots, agent tokens, transparency, statistics, the
// public ledger and announcements.
#include "shared/client/api_args.h"
#include "shared/client/api_client.h"
#include "shared/client/api_shape.h"
#include "shared/models/service_models.h"

using namespace models;

using api_shape::path;
using api_shape::send;
using Json = ApiClient::Json;

Task<std::vector<Ticket>> ApiClient::myTickets() { return api_shape::listCall<Ticket>(*this, path({"tickets", "mine"})); }

Task<Ticket> ApiClient::submitTicket(std::string content, std::string contact) {
  // The pairs form an object, and both keys are sent even if contact is empty.
  return api_shape::recordCall<Ticket>(*this, "POST", path({"tickets"}), Json{{"content", content}, {"contact", contact}});
}

Task<std::vector<Json>> ApiClient::supportFaq() {
  auto target = path({"support", "faq"});
  const Json reply = co_await send(*this, "GET", std::move(target));
  // The faq key is required, so a reply without it is an error and not an empty help page. The
  // entries are passed on unread.
  co_return api_shape::listAt(reply, "faq", true, "faq");
}

Task<Json> ApiClient::myCredit() { return api_shape::objectCall(*this, "GET", path({"credit", "me"})); }

Task<Json> ApiClient::submitCreditAppeal(std::string kind, int64_t recordId, std::string reason) {
  Json body{{"kind", kind}, {"record_id", recordId}, {"reason", reason}};
  return api_shape::objectCall(*this, "POST", path({"credit", "me", "appeals"}), std::move(body));
}

Task<Json> ApiClient::creditSpec(std::string role) {
  // _transparency cannot serve here because it has no place for a query, and the role has to be
  // sent with the path.
  return api_shape::objectOf(
      send(*this, "GET", path({"transparency", "credit"}), api_shape::withQuery(url_build::Query{{"role", role}})), "credit rules");
}

Task<std::vector<Json>> ApiClient::myFoodSafetyReports() {
  // The reply has to be a bare list; its entries are handed over without being read.
  return api_shape::elementsCall(*this, path({"food-safety", "mine"}));
}

Task<Json> ApiClient::aiLimits() { return api_shape::objectCall(*this, "GET", path({"ai", "v1", "limits"})); }

Task<std::vector<Json>> ApiClient::aiBots() {
  auto target = path({"ai", "v1", "bots"});
  const Json reply = co_await send(*this, "GET", std::move(target));
  // Unlike supportFaq, a missing or null list is accepted here and means no bots.
  co_return api_shape::listAt(reply, "items", false, "bots");
}

Task<Json> ApiClient::createAiBot(std::string botName, std::string username, std::string persona, std::string topics,
                                  std::string mode) {
  // The two daily limits are fixed for a new bot: 2 posts and 5 replies. A caller cannot set them
  // through this call.
  Json body{{"name", botName},   {"username", username},  {"persona", persona},   {"topics", topics},
            {"mode", mode},      {"posts_per_day", 2},    {"replies_per_day", 5}};
  return api_shape::objectCall(*this, "POST", path({"ai", "v1", "bots"}), std::move(body));
}

Task<Json> ApiClient::patchAiBot(int64_t botUserId, Json fields) {
  // The fields are sent untouched, and the integer id becomes a decimal path segment.
  return api_shape::objectCall(*this, "PATCH", path({"ai", "v1", "bots", botUserId}), std::move(fields));
}

// No shape check here, unlike the neighbouring bot calls, so any decoded reply reaches the caller.
Task<Json> ApiClient::deleteAiBot(int64_t botUserId) { return send(*this, "DELETE", path({"ai", "v1", "bots", botUserId})); }

Task<Json> ApiClient::aiProbeBot(int64_t botUserId) {
  return api_shape::objectCall(*this, "POST", path({"ai", "v1", "bots", botUserId, "probe"}));
}

Task<std::optional<Json>> ApiClient::aiPullTask(int64_t botUserId) {
  auto target = path({"ai", "v1", "bots", botUserId, "task"});
  const Json reply = co_await send(*this, "GET", std::move(target));
  const Json& o = api_shape::object(reply, "task reply");
  auto it = o.find("task");
  // A missing or null task is the normal "nothing to do" answer and gives an empty optional. A
  // task that is present but is not an object fails in the next line.
  if (it == o.end() || it->is_null()) co_return std::nullopt;
  // object returns a reference into reply, which ends with this coroutine; returning it as an
  // optional Json copies the task out first.
  co_return api_shape::object(*it, "task");
}

Task<Json> ApiClient::aiSubmitTask(int64_t botUserId, std::string taskId, std::string text) {
  // The service takes one answer per task: a resend on a kept connection adds nothing.
  ApiClient::CallOptions opts = api_shape::withBody(Json{{"text", text}});
  // withBody fills in only the body, so the flag has to be set before opts is moved into send.
  opts.idempotent = true;
  return api_shape::objectOf(api_shape::send(*this, "POST", path({"ai", "v1", "bots", botUserId, "task", taskId}),
                                             std::move(opts)),
                             "reply");
}

Task<std::vector<Json>> ApiClient::agentTokens() { return api_shape::elementsCall(*this, path({"auth", "agent-tokens"})); }

Task<Json> ApiClient::_transparency(std::string name) {
  // Shared by the wrappers below: the name becomes one encoded path segment, and the reply has to
  // be an object.
  return api_shape::objectCall(*this, "GET", path({"transparency", name}));
}

// Each wrapper only supplies a page name, so a change to _transparency reaches them together.
Task<Json> ApiClient::auditPublic() { return _transparency("audit"); }
Task<Json> ApiClient::fundsPublic() { return _transparency("funds"); }
Task<Json> ApiClient::compensationPublic() { return _transparency("compensation"); }
Task<Json> ApiClient::fairnessPublic() { return _transparency("fairness"); }
Task<Json> ApiClient::reportsPublic() { return _transparency("reports"); }
Task<Json> ApiClient::uptimePublic() { return _transparency("uptime"); }
// Sends the same request _transparency("dispatch") would, but by its own call, so a change made in
// that helper does not reach it.
Task<Json> ApiClient::dispatchSpec() { return api_shape::objectCall(*this, "GET", path({"transparency", "dispatch"})); }
Task<Json> ApiClient::kitchenCamSpec() { return _transparency("kitchen-cam"); }
Task<Json> ApiClient::governancePublic() { return _transparency("governance"); }
Task<Json> ApiClient::changelogPublic() { return _transparency("changelog"); }

Task<Json> ApiClient::statsOverview() { return api_shape::objectCall(*this, "GET", path({"stats", "overview"})); }

Task<std::vector<Json>> ApiClient::ledgerAnchors(std::string after) {
  // The query stays unset when after is empty, so the options carry no query at all instead of an
  // empty one.
  std::optional<url_build::Query> q;
  if (!after.empty()) q = url_build::Query{{"after", after}};
  // The anchors are the whole reply, not a value under a key; the last argument only names them in
  // the error text.
  return api_shape::elementsOf(send(*this, "GET", path({"ledger", "anchors"}), api_shape::withQuery(std::move(q))), "anchors");
}

Task<Json> ApiClient::ledgerDay(std::string day) {
  // The day is not checked for its format here. It is encoded as one segment, and only "." or ".."
  // is refused before sending.
  return api_shape::objectCall(*this, "GET", path({"ledger", "days", day}));
}

// A witness node reports anonymously: no account is tied to its heartbeat.
Task<Json> ApiClient::nodeHeartbeat(Json body) {
  ApiClient::CallOptions opts = api_shape::withBody(std::move(body));
  opts.omitHeaders = {"Authorization"};
  // The reply is passed on as it is, so a node has to check its shape before reading from it.
  return send(*this, "POST", path({"nodes", "heartbeat"}), std::move(opts));
}

Task<std::vector<PlatformAnnouncement>> ApiClient::announcements() {
  // The audience is fixed to "user", so announcements for other audiences are not asked for here.
  return api_shape::listCall<PlatformAnnouncement>(*this, path({"announcements"}),
                                                   url_build::Query{{"audience", "user"}});
}
