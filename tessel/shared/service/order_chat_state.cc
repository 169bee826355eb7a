/*
 * Keeps one order conversation in step with the server and turns its JSON into the words and
 * values the screen draws. start loads at once and then on a timer; each reply goes through
 * _apply, which compares it with the held state and emits changed only on a difference. _send ends
 * in the same _load, so a sent message appears through the server's reply and not by a local
 * insert. The coroutines hold a shared_from_this copy across their waits and check mounted before
 * they touch the state again.
 */
#include "shared/service/order_chat_state.h"

#include <algorithm>
#include <chrono>

#include "runtime/text.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_format.h"
#include "shared/models/iso_time.h"
#include "shared/models/lenient.h"

using chat_page::Json;

namespace chat_page {

namespace {

// Days since the epoch of a calendar date.
int64_t dayNumber(int y, int m, int d) {
  using namespace std::chrono;
  // A serial day count keeps differences right across month and year ends: 1 March minus 28
  // February is 1, or 2 in a leap year.
  return sys_days(year(y) / month(static_cast<unsigned>(m)) / day(static_cast<unsigned>(d))).time_since_epoch().count();
}

std::optional<kv_clock::WallTime> timeOf(const Json& obj, const char* key) {
  auto s = lenient::text(obj, key);
  return s ? iso_time::parse(*s) : std::nullopt;
}

}  // namespace

std::string _two(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? std::string(2 - s.size(), '0') + s : s;
}

std::string _hm(kv_clock::WallTime t) {
  const iso_time::Local l = iso_time::local(t);
  return _two(l.hour) + ":" + _two(l.minute);
}

std::string _dayTime(const std::string& iso) {
  const auto t = iso_time::parse(iso);
  if (!t) return "";
  const iso_time::Local l = iso_time::local(*t), today = iso_time::local(kv_clock::now());
  // Local calendar days, not spans of 24 hours: 23:59 seen at 00:01 is one day back. A date after
  // today gives a negative number and takes the month-day form below.
  const int64_t d = dayNumber(today.year, today.month, today.day) - dayNumber(l.year, l.month, l.day);
  if (d == 0) return "今天 " + _hm(*t);
  if (d == 1) return "昨天 " + _hm(*t);
  return std::to_string(l.month) + "-" + std::to_string(l.day) + " " + _hm(*t);
}

KvColor _roleColor(const KvColors& colors, const std::string& role) {
  if (role == "merchant") return colors.tone(0);
  if (role == "rider") return colors.tone(3);
  return colors.accent;
}

std::string _avatarLetter(const std::string& name) {
  return name.empty() ? "?" : text::takeGraphemes(name, 1);
}

std::string _bubbleLabel(const Json& m) {
  const std::string name = lenient::textOr(m, "sender_name");
  // A rider whose name is just the role word gets no suffix, which would only say it twice.
  if (lenient::textOr(m, "from") == "rider" && name != "骑手") return name + " · 骑手";
  return name;
}

PinnedOrder PinnedOrder::of(const Json& o) {
  PinnedOrder p;
  p.status = lenient::textOr(o, "status");
  p.statusLabel = lenient::textOr(o, "status_label");
  const auto eta = timeOf(o, "eta_at");
  // The time is kept only while the order is under way; in any other state, such as delivered, it
  // is dropped even if the server still sends one.
  if (eta && (p.status == "paid" || p.status == "accepted" || p.status == "ready" || p.status == "picked_up"))
    p.eta = eta;
  if (p.status == "accepted") p.steps = 1;
  else if (p.status == "ready") p.steps = 2;
  else if (p.status == "picked_up") p.steps = 3;
  else if (p.status == "delivered" || p.status == "completed") p.steps = 4;
  p.progress = p.status != "cancelled";
  const std::string items = lenient::textOr(o, "items_summary");
  const auto total = lenient::number(o, "total_cents");
  p.summary = items;
  // The separator needs something on both sides, so an order without a summary shows the amount
  // alone.
  if (total) p.summary += (items.empty() ? "" : " · ") + kv_widgets::yuanOf(static_cast<int64_t>(*total));
  return p;
}

}  // namespace chat_page

OrderChatState::OrderChatState(ApiClient& api, std::string orderNo, std::string title)
    : api_(api), orderNo_(std::move(orderNo)), title_(std::move(title)) {}

void OrderChatState::start() {
  detach(_load());
  // Each tick starts its own load, whether or not the one before has answered.
  poll_ = timer::every(std::chrono::seconds(3), [this] { detach(_load()); }, cancelScope());
}

Task<void> OrderChatState::_load() {
  // The timer's callback holds only this, so the coroutine itself must keep the object alive while
  // it waits.
  auto self = shared_from_this();
  Json reply;
  try {
    ApiClient api = api_.within(cancelScope());
    Task<Json> call = api.orderMessages(orderNo_);
    reply = co_await call;
  } catch (...) {
    co_return;  // silent: the next poll tries again
  }
  if (!mounted()) co_return;
  _apply(reply);
}

bool OrderChatState::_apply(const Json& reply) {
  const Json& messages = lenient::at(reply, "messages");
  if (!messages.is_array()) return false;
  const Json& members = lenient::list(reply, "members");
  const Json& order = lenient::at(reply, "order");
  std::optional<Json> pinned = order.is_object() ? std::optional<Json>(order) : std::nullopt;
  const bool readonly = lenient::boolean(reply, "readonly") == std::optional<bool>(true);
  std::string title = title_;
  // An empty or missing title keeps the one already held, at first the constructor's.
  if (auto t = lenient::text(reply, "title"); t && !t->empty()) title = *t;
  // The same conversation again (most polls): nothing to redraw.
  if (loaded_ && readonly == readonly_ && title == title_ && pinned == order_ &&
      std::equal(messages.begin(), messages.end(), messages_.begin(), messages_.end()) &&
      std::equal(members.begin(), members.end(), members_.begin(), members_.end()))
    return false;
  // Worked out before the assign below overwrites the old list. A message edited in place redraws
  // but does not move the counter.
  const bool countChanged = messages.size() != messages_.size();
  messages_.assign(messages.begin(), messages.end());
  members_.assign(members.begin(), members.end());
  order_ = std::move(pinned);
  readonly_ = readonly;
  title_ = std::move(title);
  loaded_ = true;
  if (countChanged) ++countChanges_;
  changed.emit();
  return true;
}

Task<std::optional<std::string>> OrderChatState::_send(std::string typed, std::string kind) {
  auto self = shared_from_this();
  const std::string t = text::trim(typed);
  if (t.empty()) co_return std::nullopt;
  std::optional<std::string> error;
  try {
    // A write the user started: on the run's client, only its reply is dropped.
    Task<void> call = api_.sendOrderMessage(orderNo_, t, kind);
    co_await call;
  } catch (...) {
    // Kept in a variable so that the mounted check decides first whether there is still a screen
    // to tell.
    error = api_errors::messageOf(std::current_exception(), "发送失败");
  }
  if (!mounted()) co_return std::nullopt;
  if (error) co_return error;
  // Another kind was not typed into the field, so a half-written draft stays.
  if (kind == "text" && clearField) clearField();
  Task<void> load = _load();
  co_await load;
  co_return std::nullopt;
}

bool OrderChatState::_timeBreak(size_t i) const {
  if (i == 0) return true;
  if (i >= messages_.size()) return false;
  const auto a = chat_page::timeOf(messages_[i - 1], "created_at"), b = chat_page::timeOf(messages_[i], "created_at");
  if (!a || !b) return false;
  // The cast cuts off seconds: a gap of 4 min 59 s counts as 4 and gives no break, 5 min 0 s does.
  // Times running backwards give a negative count and no break.
  return std::chrono::duration_cast<std::chrono::minutes>(*b - *a).count() >= 5;
}

std::string OrderChatState::_nameOf(const std::string& role) const {
  for (const Json& m : members_)
    if (lenient::text(m, "role") == std::optional<std::string>(role)) return lenient::textOr(m, "name");
  return "";
}

std::string OrderChatState::_serviceLine() const {
  const std::string status = order_ ? lenient::textOr(*order_, "status") : "";
  std::vector<std::string> parts;
  const std::string merchant = _nameOf("merchant");
  // The merchant can be a member before accepting, so these three states hold the line back. A
  // missing status does not.
  if (!merchant.empty() && status != "paid" && status != "pending_payment" && status != "cancelled")
    parts.push_back(merchant == "你" ? "你接了这一单" : merchant + "接单");
  const std::string rider = _nameOf("rider");
  if (!rider.empty()) parts.push_back(rider == "你" ? "你抢到了这一单" : rider + "抢到这一单");
  parts.push_back("群在送达 24 小时后自动归档");
  std::string line;
  for (const auto& p : parts) line += (line.empty() ? "" : " · ") + p;
  return line;
}
