/*
 * Fetches the call records and turns each into the texts and flags of a row. load() wraps the API
 * request in a task and hands it to the loadable, which holds the outcome for the page.
 * callRowOf() is a separate conversion that keeps no state.
 */
#include "app/chat/calls/calls_state.h"

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "app/chat/ui/format.h"
#include "shared/models/iso_time.h"
#include "shared/models/lenient.h"

namespace chat {

namespace {

Task<std::vector<Json>> historyOf(std::shared_ptr<ChatApi> api) {
  // Chat not running: the same words a failed network would give.
  if (!api) throw ApiException(0, api_errors::kNetwork);
  co_return co_await api->callHistory();
}

}  // namespace

CallRow callRowOf(const Json& record) {
  CallRow r;
  const Json& peer = ::lenient::map(record, "peer");
  r.peerId = ::lenient::integer(peer, "id");
  // An id that does not read as an integer is tried again as a number and loses its fraction: 42.9
  // would give 42.
  if (!r.peerId) {
    if (auto n = ::lenient::number(peer, "id")) r.peerId = static_cast<int64_t>(*n);
  }
  const std::string alias = ::lenient::textOr(peer, "contact_alias");
  r.name = alias.empty() ? ::lenient::textOr(peer, "name") : alias;
  r.avatar = ::lenient::textOr(peer, "avatar");
  r.outgoing = ::lenient::flag(record, "outgoing");
  r.video = ::lenient::flag(record, "video");
  const std::string state = ::lenient::textOr(record, "state");
  r.missed = !r.outgoing && (state == "missed" || state == "busy" || state == "canceled");
  Json call = Json::object();
  call["video"] = r.video;
  call["state"] = state;
  call["duration"] = ::lenient::numberOr(record, "duration");
  r.subtitle = format::callLabel(call, r.outgoing);
  if (auto started = ::lenient::text(record, "started_at")) {
    if (auto t = iso_time::parse(*started)) r.subtitle += " · " + format::listTime(*t);
  }
  return r;
}

Task<void> CallsState::load() {
  // Keeps the state alive until the load ends, even if the page drops its pointer meanwhile.
  auto self = shared_from_this();
  Task<std::vector<Json>> call = historyOf(store_.api);
  co_await items_.load(*this, newGeneration(), std::move(call));
}

}  // namespace chat
