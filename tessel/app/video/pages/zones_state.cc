/*
 * Turns the server's zone and ranking replies into texts for the pages, and runs the loads behind
 * them. Each load keeps its state alive while it waits, checks that its reply still counts, stores
 * a result or an error and then emits changed. The ranking also clears its old items first and
 * takes a ticket per request, so a late reply for other days is dropped; the zones list keeps what
 * it has until a reply comes.
 */
#include "app/video/pages/zones_state.h"

#include <map>

#include "shared/models/chat_lenient.h"
#include "shared/models/lenient.h"

namespace zones_page {

std::string zoneIcon(const std::string& key) {
  static const std::map<std::string, std::string> icons = {
      {"life", "house"},         {"food", "ramen_dining"}, {"shop_visit", "storefront"}, {"game", "sports_esports"},
      {"knowledge", "lightbulb"}, {"tech", "memory"},       {"music", "music_note"},      {"dance", "nightlife"},
      {"film", "movie"},         {"animal", "pets"},       {"sports", "sports_basketball"}, {"car", "directions_car"},
      {"fashion", "checkroom"},  {"funny", "mood"},        {"travel", "flight_takeoff"}};
  const auto it = icons.find(key);
  return it == icons.end() ? "category" : it->second;
}

std::string countText(const video::Json& zone) {
  return std::to_string(lenient::integerOr(zone, "count")) + " 个";
}

RankNumber rankNumber(const video::VideoCard& card, size_t index) {
  RankNumber n;
  // A position sent by the server wins, even 0 or below, which then gets no accent. Without one,
  // index 3 gives 4, also plain.
  n.value = card.position.value_or(static_cast<int64_t>(index) + 1);
  n.accent = n.value >= 1 && n.value <= 3;
  return n;
}

std::string rankSubtitle(const video::VideoCard& card) {
  const auto& score = lenient::at(card.rank, "interaction");
  std::string interaction = "0";
  // A whole number such as 12 is printed as it is and 12.5 through its JSON text; a score that is
  // not a number stays "0".
  if (score.is_number_integer()) interaction = std::to_string(score.get<int64_t>());
  else if (score.is_number()) interaction = score.dump();
  return "互动分 " + interaction + " · " + models::vCount(card.views) + " 播放";
}

std::optional<std::string> windowFooter(const std::string& windowStart) {
  if (windowStart.empty()) return std::nullopt;
  std::string shown;
  if (const auto t = chat::lenient::_time(video::Json(windowStart))) {
    // Sixteen characters of an ISO time reach the minutes, and index 10 is the T between date and
    // time.
    shown = chat::lenient::localIso(*t).substr(0, 16);
    if (shown.size() > 10) shown[10] = ' ';
  }
  return "统计窗口从 " + shown + " 起";
}

std::string formulaText(const std::optional<video::Json>& reply) {
  const auto formula = reply ? lenient::text(*reply, "formula") : std::nullopt;
  return formula && !formula->empty() ? *formula : kNoFormula;
}

std::string explanationText(const std::optional<video::Json>& reply) {
  const auto source = reply ? lenient::text(*reply, "source") : std::nullopt;
  return std::string("输入只有公开的计数、发布时间、关注关系和你常看的分区;没有任何付费、商家、运营加权。代码在 ") +
         (source && !source->empty() ? *source : kRankSource) + "。";
}

}  // namespace zones_page

namespace video {

std::shared_ptr<_ZonesPageState> _ZonesPageState::create(VideoApi& api) { return std::shared_ptr<_ZonesPageState>(new _ZonesPageState(api)); }

// api_ is built on scoped_, so scoped_ must stay declared first in the class.
_ZonesPageState::_ZonesPageState(VideoApi& api) : scoped_(api.client().within(cancelScope())), api_(scoped_) {}

Task<void> _ZonesPageState::_load() {
  auto self = shared_from_this();
  try {
    Task<std::vector<Json>> call = api_.zones();
    std::vector<Json> zones = co_await std::move(call);
    if (!mounted()) co_return;
    zones_ = std::move(zones);
    error_.reset();
  } catch (const ApiException& e) {
    if (!mounted()) co_return;
    error_ = e;
  }
  changed.emit();
}

std::shared_ptr<_RankPageState> _RankPageState::create(VideoApi& api, std::optional<std::string> zone) {
  return std::shared_ptr<_RankPageState>(new _RankPageState(api, std::move(zone)));
}

_RankPageState::_RankPageState(VideoApi& api, std::optional<std::string> zone)
    : scoped_(api.client().within(cancelScope())), api_(scoped_), zone_(std::move(zone)) {}

Task<void> _RankPageState::_load() {
  auto self = shared_from_this();
  // Makes the tickets of earlier loads stale: after quick taps on 3 and 7 the reply for 3 fails
  // isCurrent() and returns without touching the items or emitting.
  const Ticket ticket = newGeneration();
  items_.reset();
  error_.reset();
  changed.emit();
  // An empty zone counts as none and asks for the whole site's ranking.
  const std::optional<std::string> zone = zone_ && !zone_->empty() ? zone_ : std::nullopt;
  try {
    Task<VPage<VideoCard>> call = api_.rank(days_, zone);
    VPage<VideoCard> page = co_await std::move(call);
    if (!isCurrent(ticket)) co_return;
    items_ = std::move(page.items);
    const auto& start = lenient::at(page.raw, "window_start");
    windowStart_ = start.is_string() ? start.get<std::string>() : start.is_null() ? "" : start.dump();
  } catch (const ApiException& e) {
    if (!isCurrent(ticket)) co_return;
    error_ = e;
  }
  changed.emit();
}

Task<void> _RankPageState::setDays(int64_t days) {
  // Set before the load, so the request and the chips both read the new value.
  days_ = days;
  return _load();
}

}  // namespace video
