#include "app/chat/tab/extras.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "app/chat/chat_tab_badges.h"
#include "app/chat/store.h"
#include "runtime/cancel_scope.h"
#include "runtime/lifecycle.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/client/api_shape.h"
#include "shared/models/lenient.h"

namespace chat {

namespace {
constexpr auto kPollEvery = std::chrono::seconds(60);
constexpr auto kNotifyWait = std::chrono::milliseconds(400);

// Anything but a list is an empty page; each item is read leniently.
std::vector<ServiceNotice> parseNotices(const Json& reply) {
  std::vector<ServiceNotice> page;
  if (!reply.is_array()) return page;
  for (const Json& item : reply) page.push_back(ServiceNotice::fromJson(item));
  return page;
}
}  // namespace

ChatExtras& ChatExtras::instance() {
  static ChatExtras extras;
  return extras;
}

ChatExtras::~ChatExtras() { release(); }

void ChatExtras::release() {
  for (auto& c : listeners_) c.disconnect();
  listeners_.clear();
  listening = false;
}

bool ChatExtras::signedIn() const { return client != nullptr && client->signedIn(); }

int64_t ChatExtras::noticeUnread() const {
  return std::count_if(notices.begin(), notices.end(), [&](const ServiceNotice& n) { return n.id > seenNoticeId; });
}

std::string ChatExtras::owner() const {
  if (!signedIn()) return {};
  if (const std::optional<int64_t>& id = client->userId()) return "u" + std::to_string(*id);
  return "t" + *client->token();
}

Task<void> ChatExtras::start(ApiClient& c) {
  client = &c;
  if (!listening) {
    listening = true;
    listeners_.push_back(lifecycle::state().listen([this] { onLifecycle(); }));
    listeners_.push_back(notifications_page::videoNotifyUnreadKinds().listen([this] { _recount(); }));
    listeners_.push_back(video::VideoNotifyPrefs::instance().changed.connect([this] { _recount(); }));
    listeners_.push_back(
        ChatStore::instance().userEvents.listen([this](const UserEvent& e) { onUserEvent(e.type, e.data); }));
  }
  const std::optional<prefs::Value> seen = prefs::instance().get(kSeenKey);
  if (!seen) seenNoticeId = 0;
  else if (const int64_t* id = std::get_if<int64_t>(&*seen)) seenNoticeId = *id;
  if (!signedIn()) _clearPersonal();
  // Both run at once: tasks start eagerly.
  Task<void> notices = refreshNotices();
  Task<void> orders = refreshOrders();  // nothing without a token
  co_await notices;
  co_await orders;
}

void ChatExtras::stop() {
  ++generation_;
  notifyDebounce.cancel();
  _clearPersonal();
  notify();
  _recount();
}

void ChatExtras::_clearPersonal() {
  pollTimer.cancel();
  threads.clear();
  latestInteraction.reset();
  latestByKind.clear();
}

Task<void> ChatExtras::refresh() {
  Task<void> notices = refreshNotices();
  Task<void> orders = refreshOrders();
  Task<void> bot = refreshBot();
  co_await notices;
  co_await orders;
  co_await bot;
}

Task<void> ChatExtras::refreshOrders() {
  if (!signedIn()) co_return;
  const uint64_t gen = generation_;
  const std::string asked = owner();
  ApiClient& c = *client;
  std::optional<std::vector<Json>> items;
  bool gone = false, cancelled = false;
  try {
    Task<std::vector<Json>> call = c.orderChatThreads();
    items = co_await call;
  } catch (const ApiException& e) {
    gone = e.status == 404;
  } catch (const Cancelled&) {
    cancelled = true;
  } catch (...) {
  }
  if (cancelled || !current(gen, asked)) co_return;
  if (items) {
    std::vector<OrderThread> fresh;
    for (const Json& item : *items) fresh.push_back(OrderThread::fromJson(item));
    threads = std::move(fresh);
  } else if (gone) {
    threads.clear();
  }
  notify();
  _recount();
  const bool anyActive = std::any_of(threads.begin(), threads.end(), [](const OrderThread& t) { return t.active(); });
  if (!anyActive) {
    pollTimer.cancel();
  } else if (!pollTimer.active()) {
    pollTimer = timer::every(kPollEvery, [this] { detach(refreshOrders()); });
  }
}

Task<std::vector<ServiceNotice>> ChatExtras::noticePage(std::optional<int64_t> beforeId) {
  url_build::Query query{{"audience", "user"}, {"limit", std::to_string(kPage)}};
  if (beforeId) query.emplace_back("before_id", std::to_string(*beforeId));
  ApiClient::RequestOptions opts;
  opts.query = std::move(query);
  const std::string path = "/announcements/history";
  Task<Json> call = client->requestJson("GET", path, std::move(opts));
  Json reply = co_await call;
  co_return parseNotices(reply);
}

Task<void> ChatExtras::refreshNotices() {
  if (client == nullptr) co_return;
  const uint64_t gen = generation_;
  std::vector<ServiceNotice> page;
  bool failed = false;
  try {
    Task<std::vector<ServiceNotice>> load = noticePage(std::nullopt);
    page = co_await load;
  } catch (...) {
    failed = true;  // the rows keep the last good list
  }
  if (failed || !current(gen)) co_return;
  int64_t floor = 0;
  std::set<int64_t> inPage;
  for (const ServiceNotice& n : page) inPage.insert(n.id);
  if (!page.empty()) floor = *inPage.begin();
  std::vector<ServiceNotice> merged = page;
  for (const ServiceNotice& n : notices)
    if (!inPage.contains(n.id) && n.id < floor) merged.push_back(n);
  std::stable_sort(merged.begin(), merged.end(), [](const ServiceNotice& a, const ServiceNotice& b) { return a.id > b.id; });
  notices = std::move(merged);
  if (page.size() < size_t(kPage)) noticesEnd = true;
  notify();
  _recount();
}

Task<void> ChatExtras::loadOlderNotices() {
  if (client == nullptr || loadingOlder || noticesEnd || notices.empty()) co_return;
  const uint64_t gen = generation_;
  loadingOlder = true;
  std::vector<ServiceNotice> page;
  bool failed = false;
  try {
    Task<std::vector<ServiceNotice>> load = noticePage(notices.back().id);
    page = co_await load;
  } catch (...) {
    failed = true;
  }
  loadingOlder = false;
  if (failed || !current(gen)) co_return;
  if (page.size() < size_t(kPage)) noticesEnd = true;
  std::set<int64_t> held;
  for (const ServiceNotice& n : notices) held.insert(n.id);
  for (ServiceNotice& n : page)
    if (held.insert(n.id).second) notices.push_back(std::move(n));
  notify();
}

void ChatExtras::markNoticesSeen() {
  if (notices.empty() || notices.front().id <= seenNoticeId) return;
  seenNoticeId = notices.front().id;
  notify();
  _recount();
  prefs::instance().setInt(kSeenKey, seenNoticeId);  // a failed write only costs a badge later
}

Task<void> ChatExtras::refreshBot(std::optional<std::string> kind) {
  if (!signedIn()) co_return;
  const uint64_t gen = generation_;
  const std::string asked = owner();
  const std::vector<std::string> wanted = kind ? std::vector<std::string>{*kind} : notify_format::notifyKindNames();
  std::vector<Task<Json>> calls;
  for (const std::string& k : wanted) calls.push_back(video::interactionNotices(*client, k));
  // The newest of each kind; none inside: its reply did not read, and that kind keeps
  // what it showed (this runs detached: nothing may escape it).
  std::vector<std::optional<std::optional<video::NotifyItem>>> newest;
  bool failed = false, unavailable = false;
  for (Task<Json>& call : calls) {
    Json reply;
    try {
      reply = co_await call;
    } catch (const ApiException& e) {
      failed = true;
      if (e.status == 503) unavailable = true;
      continue;
    } catch (...) {
      failed = true;
      continue;
    }
    try {
      const Json& items = ::lenient::list(reply, "items");
      std::optional<video::NotifyItem> item;
      // A strict field of the wrong type (the actor's "username") is a bad reply.
      if (!items.empty()) item = api_shape::parsed([&] { return video::NotifyItem::fromJson(items.front()); });
      newest.emplace_back(std::in_place, std::move(item));
    } catch (const ApiException& e) {
      g_debug("an interaction notice not read: %s", e.message.c_str());
      newest.emplace_back();
    }
  }
  if (!current(gen, asked)) co_return;
  if (!failed) {
    for (size_t i = 0; i < wanted.size(); ++i)
      if (newest[i]) latestByKind.put(wanted[i], std::move(*newest[i]));
    interactionsUnavailable = false;
  } else if (unavailable) {
    interactionsUnavailable = true;
  }
  std::optional<video::NotifyItem> latest;
  for (const auto& [k, item] : latestByKind)
    if (item && (!latest || notify_format::notifyTime(*item) > notify_format::notifyTime(*latest))) latest = item;
  latestInteraction = std::move(latest);
  notify();
}

void ChatExtras::_recount() {
  int64_t badge = std::count_if(threads.begin(), threads.end(), [](const OrderThread& t) { return t.unread > 0; });
  if (noticeUnread() > 0) ++badge;
  if (signedIn() && !video::VideoNotifyPrefs::instance().muted && inboxBadge() > 0) ++badge;
  chat_tab::chatExtraBadge().set(badge);
}

void ChatExtras::onUserEvent(const std::string& type, const Json& data) {
  if (type != "notify") return;
  const std::optional<std::string> kind = ::lenient::text(data, "kind");
  if (!kind || kind->empty()) return;
  // A newer event replaces the pending one: only the last kind is read again.
  notifyDebounce = timer::after(kNotifyWait, [this, k = *kind] { detach(refreshBot(k)); });
}

void ChatExtras::onLifecycle() {
  if (lifecycle::state().value() != lifecycle::State::resumed) return;
  detach(refreshNotices());
  detach(refreshOrders());
}

}  // namespace chat
