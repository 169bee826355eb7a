/*
 * Turns a panel width, a pull distance and the user's card lists into sizes, delays and sections
 * to draw, and funnels the closing gestures into one pop. loadMine() and toggleStarred() change
 * the stored state and emit `changed`; sections() then derives the layout afresh from it.
 * dragEnded() and overscrolled() both end in close().
 */
#include "app/miniapp/panel_state.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "shared/kit/motion_math.h"

namespace mini_apps_panel {

namespace {

Task<models::MiniAppMine> callMine(ApiClient& api) { co_return co_await api.miniAppMine(); }

std::vector<models::MiniAppCard> firstOf(const std::vector<models::MiniAppCard>& cards, int n) {
  return {cards.begin(), cards.begin() + std::min<ptrdiff_t>(static_cast<ptrdiff_t>(cards.size()), n)};
}

}  // namespace

// A width of 400 gives floor(364 / 64) = 5 columns; cellWidth(400, 5) is then floor((364 − 16) /
// 5) = 69.
int miniAppPanelColumns(double width) {
  const int c = static_cast<int>(std::floor((width - 36) / 64));
  return std::clamp(c, 4, 8);
}

int cellWidth(double width, int columns) {
  return static_cast<int>(std::floor((width - 36 - (columns - 1) * 4.0) / columns));
}

std::chrono::milliseconds cellDelay(int offset, int index) {
  return std::chrono::milliseconds(80 + 40 * std::min(std::max(offset + index, 0), 6));
}

Peek peekAt(double pull) {
  const double p = std::clamp(pull / 120, 0.0, 1.0);
  return {p, (p - 1) * kPeekHeight, p};
}

std::vector<std::pair<double, double>> dashesAcross(double width) {
  std::vector<std::pair<double, double>> out;
  for (double x = 0; x < width; x += 7) out.emplace_back(x, std::min(x + 4, width));
  return out;
}

PanelState::PanelState(ApiClient& client, std::vector<models::MiniAppCard> opener, std::function<void()> pop)
    : api_(client.within(cancelScope())), client_(client), opener_(std::move(opener)), pop_(std::move(pop)) {}

Task<void> PanelState::loadMine() {
  if (!client_.signedIn()) co_return;
  // Keeps the state alive across the await, so mounted() and the members can still be used when
  // the reply arrives.
  auto self = shared_from_this();
  try {
    models::MiniAppMine got = co_await callMine(api_);
    if (!mounted()) co_return;
    recent_ = std::move(got.recent);
    frequent_ = std::move(got.frequent);
    starred_ = std::move(got.starred);
    changed.emit();
  } catch (...) {
    // Silent: the lists shown stay.
  }
}

double starredRevealAt(double from, double to, double elapsedMs) {
  const double t = std::clamp(elapsedMs / kStarredMs, 0.0, 1.0);
  return from + (to - from) * curves::decelerate.at(t);
}

void PanelState::toggleStarred() {
  starredExpanded_ = !starredExpanded_;
  changed.emit();
}

PanelState::Sections PanelState::sections(int columns) const {
  Sections s;
  s.recent.cards = firstOf(recent_, columns);
  std::set<std::string> shown;
  for (const auto& c : s.recent.cards) shown.insert(c.appid);
  for (const auto& c : frequent_) {
    // Cards already in the recent row are passed over without using up a place: recent a b,
    // frequent a c d at 2 columns gives c d.
    if (static_cast<int>(s.frequent.cards.size()) == columns) break;
    if (!shown.count(c.appid)) s.frequent.cards.push_back(c);
  }
  s.frequent.offset = static_cast<int>(s.recent.cards.size());
  s.starred.offset = s.frequent.offset + static_cast<int>(s.frequent.cards.size());
  if (starredExpanded_) s.starred.cards = starred_;
  s.opener.cards = firstOf(opener_, columns);
  // Collapsed, the starred grid counts 0 cells, so the opener's delays follow straight on from the
  // frequent ones.
  s.opener.offset = s.starred.offset + static_cast<int>(s.starred.cards.size());
  return s;
}

void PanelState::close() {
  if (closing_) return;
  // Set before the pop, so a close() made from inside pop_ returns at once.
  closing_ = true;
  if (pop_) pop_();
}

void PanelState::dragEnded(double velocity) {
  if (velocity < -kFlingClose) close();
}

void PanelState::overscrolled(double amount, bool fromDrag) {
  if (!fromDrag || amount <= 0) return;
  // Steps of 20, 20 and 10 px sum to 50 and close; scrollEdge() in between would restart the sum.
  overscrollSum_ += amount;
  if (overscrollSum_ > kOverscrollClose) close();
}

}  // namespace mini_apps_panel
