#include "app/orders/order_list.h"

#include <algorithm>
#include <cstdio>

#include "app/orders/active_orders.h"
#include "app/orders/order_detail_state.h"
#include "shared/kit/kv_format.h"
#include "shared/maps/coord_utils.h"
#include "shared/models/iso_time.h"
#include "shared/start/channels.h"
#include "runtime/text.h"

namespace order_list {

using models::OrderStatus;

namespace {

kv_clock::WallTime at(const std::string& iso) {
  auto t = iso_time::parse(iso);
  return t ? *t : kv_clock::WallTime{};
}

// Code points of a UTF-8 text.
std::vector<std::string> chars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string join(const std::vector<std::string>& cs, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < cs.size(); ++i) out += cs[i];
  return out;
}

bool blankOrDigit(const std::string& c) { return c == " " || c == "\t" || c == "　" || (c.size() == 1 && std::isdigit(static_cast<unsigned char>(c[0]))); }

// Cuts a leading part of 1..max code points ending in one of `ends` when what follows is
// more than one code point and does not begin with a blank or a digit.
void cut(std::vector<std::string>& s, size_t max, std::initializer_list<const char*> ends) {
  for (size_t len = 1; len <= max && len <= s.size(); ++len) {
    for (const char* end : ends) {
      const auto e = chars(end);
      if (len < e.size()) continue;
      if (join(s, len - e.size(), len) != end) continue;
      const size_t rest = s.size() - len;
      if (rest > 1 && !blankOrDigit(s[len])) {
        s.erase(s.begin(), s.begin() + long(len));
        return;
      }
      return;  // the shortest match decides
    }
  }
}


}  // namespace

std::vector<Entry> visible(const std::vector<models::Order>& orders, const std::vector<models::StayOrder>& stays,
                           OrderFilter filter, const std::optional<std::string>& channel, bool noMore) {
  std::vector<const models::Order*> food;
  if (channel != "stay")
    for (const auto& o : orders)
      if (order_filter::matchesFood(filter, o) && (!channel || order_filter::orderChannelKey(o) == *channel))
        food.push_back(&o);
  std::vector<Entry> out;
  if (channel && *channel != "stay") {
    out.assign(food.begin(), food.end());
    return out;
  }
  // Each time is read once: the merge compares them many times.
  std::vector<std::pair<const models::StayOrder*, kv_clock::WallTime>> stay;
  const bool holdBack = channel != "stay" && !noMore && !orders.empty();
  const auto cutOff = holdBack ? at(orders.back().createdAt) : kv_clock::WallTime{};
  for (const auto& s : stays)
    if (order_filter::matchesStay(filter, s)) {
      const auto t = at(s.createdAt);
      if (!holdBack || t >= cutOff) stay.emplace_back(&s, t);
    }
  if (stay.empty()) {
    out.assign(food.begin(), food.end());
    return out;
  }
  std::vector<kv_clock::WallTime> foodAt;
  foodAt.reserve(food.size());
  for (auto* o : food) foodAt.push_back(at(o->createdAt));
  out.reserve(food.size() + stay.size());
  size_t i = 0, j = 0;
  while (i < food.size() || j < stay.size()) {
    if (j == stay.size() || (i < food.size() && foodAt[i] >= stay[j].second)) out.push_back(food[i++]);
    else out.push_back(stay[j++].first);
  }
  return out;
}

std::string statusText(const models::Order& o, kv_clock::WallTime now) {
  if (o.status == OrderStatus::pendingPayment) {
    const auto deadline = active_orders::localClock(o.payDeadline);
    return deadline ? "待支付 · " + *deadline + " 关闭" : "待支付";
  }
  if (o.isErrand() && o.status == OrderStatus::ready) return o.riderId ? "骑手去取件" : "等骑手接单";
  if (o.status == OrderStatus::pickedUp) {
    std::string s = o.isErrand() ? "送件中" : std::string(models::label(o.status));
    const auto eta = o.etaAt ? iso_time::parse(*o.etaAt) : std::nullopt;
    if (eta) {
      const int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(*eta - now).count();
      const int64_t minutes = secs > 0 ? (secs + 59) / 60 : 0;
      if (minutes > 0) s += " · 约 " + std::to_string(minutes) + " 分钟";
    }
    return s;
  }
  if (o.status == OrderStatus::completed) return o.hasReview ? "已完成" : "已完成 · 待评价";
  return std::string(models::label(o.status));
}

std::string placeShort(const std::string& text) {
  const std::string trimmed = ::text::trimmedAscii(text);
  auto s = chars(trimmed);
  cut(s, 8, {"省", "自治区"});
  cut(s, 8, {"市", "自治州", "盟"});
  cut(s, 6, {"区", "县", "旗"});
  for (size_t i = 1; i < s.size(); ++i)
    if (blankOrDigit(s[i]) || s[i] == "(" || s[i] == "（" || s[i] == "," || s[i] == "，") {
      s.resize(i);
      break;
    }
  if (s.empty()) return trimmed;
  if (s.size() > 8) return join(s, 0, 8) + "…";
  return join(s, 0, s.size());
}

std::string cardTitle(const models::Order& o) {
  if (!o.isErrand()) return o.merchantName.empty() ? "订单" : o.merchantName;
  const std::string kind = o.orderKind == "errand_buy" ? "帮我买" : "帮我送";
  const std::string start = !o.pickupAddress.empty() ? o.pickupAddress : o.merchantAddress;
  if (start.empty() || o.address.empty()) return kind;
  return kind + " · " + placeShort(start) + " → " + placeShort(o.address);
}

std::string cardLine(const models::Order& o) {
  std::string out;
  if (!o.isErrand()) {
    for (const auto& item : o.items) {
      if (!out.empty()) out += "、";
      out += item.name + " ×" + std::to_string(item.quantity);
    }
    return out;
  }
  std::vector<std::string> parts;
  if (!o.errandNote.empty()) parts.push_back(o.errandNote);
  if (o.billDistanceM) parts.push_back(coord_utils::distanceLabelShort(double(*o.billDistanceM)));
  const int64_t fee = o.deliveryFeeCents + o.tipCents;
  if (o.commissionCents < 1) parts.push_back("跑腿费 " + kv_widgets::yuanOf(fee) + " · 含平台 2%");
  else
    parts.push_back("跑腿费 " + kv_widgets::yuanOf(fee - o.commissionCents) + " + 平台 2% " +
                    kv_widgets::yuanOf(o.commissionCents));
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

std::string emptyText(const std::optional<std::string>& channel, OrderFilter filter) {
  const KvChannel* c = channel ? channels::channelOf(*channel) : nullptr;
  const std::string label(order_filter::label(filter));
  if (!c) return filter == OrderFilter::all ? "还没有订单\n去点一单支持身边小店吧" : "没有" + label + "的订单";
  const std::string name = "「" + c->title() + "」";
  return filter == OrderFilter::all ? name + "还没有订单" : name + "没有" + label + "的订单";
}

int channelIndex(const std::optional<std::string>& key) {
  if (!key) return -1;
  const auto& all = channels::all();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].key == *key) return int(i);
  return -1;
}

// ---------------------------------------------------------------- the list's state

OrderListState::OrderListState(ApiClient& client) : root_(client), api_(client.within(cancelScope())) {
  orders_.fetch = [this](const Paged<models::Order>::At& at) -> Task<Paged<models::Order>::Page> {
    if (at.page == 0) return firstPage(nextExtras_);
    return [](ApiClient& api, std::string before) -> Task<Paged<models::Order>::Page> {
      Task<std::vector<models::Order>> call = api.myOrders(before);
      co_return Paged<models::Order>::Page::bySize(co_await std::move(call), kPageSize);
    }(api_, at.last ? at.last->createdAt : std::string());
  };
  orders_.onMoreFailed = [this](const ApiException& e) {
    if (onSnack) onSnack(e.message);
  };
}

std::shared_ptr<OrderListState> OrderListState::create(ApiClient& client) {
  return std::shared_ptr<OrderListState>(new OrderListState(client));
}

OrderListState::~OrderListState() { unmount(); }

int64_t OrderListState::unread(const std::string& no) const {
  auto it = unread_.find(no);
  return it == unread_.end() ? 0 : it->second;
}

void OrderListState::reset() {
  stays_.clear();
  unread_.clear();
  detach(loadFirst());
}

namespace {
Task<std::vector<models::StayOrder>> staysOrNone(Task<std::vector<models::StayOrder>> call) {
  std::vector<models::StayOrder> out;
  try {
    Task<std::vector<models::StayOrder>> pending = std::move(call);
    out = co_await std::move(pending);
  } catch (...) {
  }
  co_return out;
}
Task<int64_t> unreadOrZero(Task<int64_t> call) {
  int64_t n = 0;
  try {
    Task<int64_t> pending = std::move(call);
    n = co_await std::move(pending);
  } catch (...) {
  }
  co_return n;
}
}  // namespace

// The orders, the stays and the unread counts of the first open orders: one page, so a
// newer reset drops all of them together.
Task<Paged<models::Order>::Page> OrderListState::firstPage(std::shared_ptr<FirstExtras> extras) {
  auto keep = shared_from_this();
  Task<std::vector<models::Order>> ordersCall = api_.myOrders();
  Task<std::vector<models::StayOrder>> staysCall = staysOrNone(api_.myStayOrders());
  std::vector<models::Order> page;
  std::exception_ptr failure;
  try {
    page = co_await std::move(ordersCall);
  } catch (...) {
    failure = std::current_exception();
  }
  extras->stays = co_await std::move(staysCall);
  if (failure) std::rethrow_exception(failure);
  std::vector<std::string> open;
  for (const auto& o : page)
    if (o.status != OrderStatus::completed && o.status != OrderStatus::cancelled && open.size() < kUnreadFirst)
      open.push_back(o.orderNo);
  std::vector<Task<int64_t>> counts;
  for (const auto& no : open) counts.push_back(unreadOrZero(api_.orderUnread(no)));
  for (size_t i = 0; i < counts.size(); ++i) extras->unread[open[i]] = co_await std::move(counts[i]);
  co_return Paged<models::Order>::Page::bySize(std::move(page), kPageSize);
}

Task<void> OrderListState::loadFirst() {
  auto keep = shared_from_this();
  auto extras = std::make_shared<FirstExtras>();
  nextExtras_ = extras;
  Task<bool> first = orders_.reset(*this, newGeneration());
  nextExtras_.reset();
  if (!co_await std::move(first)) co_return;
  stays_ = std::move(extras->stays);
  unread_ = std::move(extras->unread);
  changed.emit();
  reportChannels();
}

bool OrderListState::wantsShortListPage(size_t visibleCount, const std::optional<std::string>& channel) const {
  return visibleCount < kShortList && channel != "stay" && !orders_.items().empty() && orders_.canAskMore(true);
}

void OrderListState::loadMore(bool automatic) {
  if (orders_.items().empty() || !orders_.canAskMore(automatic)) return;
  detach([](std::shared_ptr<OrderListState> self, bool automatic) -> Task<void> {
    if (co_await self->orders_.next(*self, automatic)) self->reportChannels();
  }(std::static_pointer_cast<OrderListState>(shared_from_this()), automatic));
}

void OrderListState::reportChannels() {
  std::set<std::string> keys;
  for (const auto& o : orders_.items()) keys.insert(order_filter::orderChannelKey(o));
  if (!stays_.empty()) keys.insert("stay");
  if (onChannels) onChannels(std::move(keys));
}

void CountsLoader::load(ApiClient& client, WeakGuard owner, std::function<void(OrderCounts)> apply) {
  if (!client.signedIn()) return;
  const auto now = kv_clock::now();
  if (countsAt && std::chrono::duration_cast<std::chrono::seconds>(now - *countsAt) < kCountsEvery) return;
  countsAt = now;
  detach([](ApiClient& c, WeakGuard owner, std::function<void(OrderCounts)> apply) -> Task<void> {
    std::optional<OrderCounts> counts;
    try {
      Task<ApiClient::Json> call = c.myOrderCounts();
      ApiClient::Json j = co_await std::move(call);
      counts = OrderCounts::fromJson(j);
    } catch (...) {
    }
    if (counts && owner) apply(std::move(*counts));
  }(client, std::move(owner), std::move(apply)));
}

}  // namespace order_list
