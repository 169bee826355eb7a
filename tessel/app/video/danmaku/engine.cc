/*
 * Turns a comment list and a clock on the video timeline into the slots on screen. In ordinary
 * playback `advance` walks a cursor over the sorted list, tries to place what has come due at its
 * own time, then drops the slots that have run out. Whatever would invalidate the placed slots,
 * such as a new size, new text widths, a jump or a changed window, goes through `seek`, which
 * empties the lanes and replays the window. Lanes are sized only there, so nothing is placed
 * before the first seek; `positioned_` records that it has happened.
 */
#include "app/video/danmaku/engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace video {

namespace {

constexpr int64_t kFixedMs = 4000;
// Tolerance in ms: ready times come from divisions, and a comment due at the very moment a lane
// frees must not lose it to rounding.
constexpr double kSlack = 0.000001;

bool byTime(const Danmaku& a, const Danmaku& b) { return a.timeMs != b.timeMs ? a.timeMs < b.timeMs : a.id < b.id; }

int modeOf(const Danmaku& d) { return d.mode == 5 || d.mode == 4 ? static_cast<int>(d.mode) : 1; }

size_t laneSetOf(int mode) { return mode == 1 ? 0 : mode == 5 ? 1 : 2; }

}  // namespace

bool DanmakuSlot::operator==(const DanmakuSlot& o) const {
  const bool sameItem = item == o.item || (item && o.item && *item == *o.item);
  return sameItem && mode == o.mode && lane == o.lane && start == o.start && duration == o.duration &&
         width == o.width && font == o.font && speed == o.speed;
}

DanmakuEngine::DanmakuEngine(Measure measure) : measure_(std::move(measure)) {}

int DanmakuEngine::trackCount() const {
  const double line = lineHeight();
  if (!(line > 0)) return 0;
  // The addend makes exactly k line heights count k lanes despite rounding in the division.
  return std::max(0, static_cast<int>(std::floor(height_ * area_ / line + 1e-9)));
}

int64_t DanmakuEngine::scrollDurationMs() const { return std::llround(8000.0 / speed_); }

int64_t DanmakuEngine::windowMs() const { return std::max(kFixedMs, scrollDurationMs()); }

void DanmakuEngine::configure(const Layout& l) {
  const double speed = std::isnan(l.speed) ? 1.0 : std::clamp(l.speed, 0.25, 4.0);
  const double area = std::isnan(l.area) ? 1.0 : std::clamp(l.area, 0.0, 1.0);
  // With the constant first, `std::max` turns NaN into that constant too, so the comparison below
  // is not defeated by a value that equals nothing.
  const double width = std::max(0.0, l.width), height = std::max(0.0, l.height), font = std::max(1.0, l.fontSize);
  // Without this return every layout pass would re-seek and lose the slots forced in by
  // `insertNow`.
  if (width == width_ && height == height_ && font == font_ && speed == speed_ && area == area_) return;
  if (font != font_) widths_.clear();
  width_ = width;
  height_ = height;
  font_ = font;
  speed_ = speed;
  area_ = area;
  if (positioned_) seek(time_);
}

double DanmakuEngine::widthOf(const Danmaku& d, double font) {
  const size_t hash = std::hash<std::string>{}(d.text);
  auto it = widths_.find(d.id);
  // Ids are unique per comment; the text and size check only guard against a reused id.
  if (it != widths_.end() && it->second.font == font && it->second.textHash == hash) return it->second.width;
  const double w = std::max(0.0, measure_(d.text, font));
  widths_[d.id] = {font, hash, w};
  return w;
}

// Returns a pointer into `active_`, good until that vector changes, or null when no lane is free
// and the comment is not forced; such a comment is dropped, not queued.
const DanmakuSlot* DanmakuEngine::place(const Danmaku& item, int64_t at, bool forced) {
  const int tracks = trackCount();
  if (tracks <= 0 && !forced) return nullptr;
  const int mode = modeOf(item);
  const double font = font_ * static_cast<double>(item.size > 0 ? item.size : 25) / 25.0;
  const double width = widthOf(item, font);
  auto& lanes = lanes_[laneSetOf(mode)];
  const int64_t duration = mode == 1 ? scrollDurationMs() : kFixedMs;
  // Scrollers share one duration, so wider ones move faster: in a 1000 px view over 8000 ms, a 200
  // px comment gets 0.15 px/ms and a 600 px one 0.2.
  const double speed = mode == 1 ? (width_ + width) / static_cast<double>(duration) : 0.0;

  const auto readyAt = [&](const std::optional<Tail>& p) {
    if (!p) return -std::numeric_limits<double>::infinity();
    const double start = static_cast<double>(p->start), end = start + static_cast<double>(p->duration);
    if (mode != 1) return end;
    // T1: P has fully entered; T2: this one, at its own speed, reaches the left edge no
    // earlier than P's right end leaves it.
    const double t1 = start + (p->speed > 0 ? p->width / p->speed : 0.0);
    // With a 200 px comment entering at 0 in that view, t1 is 1333 ms, but a 600 px one behind it
    // must wait for 8000 - 1000 / 0.2 = 3000 ms or it would catch up on screen.
    const double t2 = end - (speed > 0 ? width_ / speed : 0.0);
    return std::max(t1, t2);
  };

  int lane = -1;
  for (size_t k = 0; k < lanes.size(); ++k) {
    if (static_cast<double>(at) >= readyAt(lanes[k]) - kSlack) {
      lane = static_cast<int>(k);
      break;
    }
  }
  if (lane < 0) {
    if (!forced) return nullptr;
    lane = 0;
    double best = std::numeric_limits<double>::infinity();
    // Ties go to the lowest lane. With no lanes the loop is skipped and lane 0 stands, which is
    // why the write to `lanes` below checks the bound.
    for (size_t k = 0; k < lanes.size(); ++k) {
      const double r = readyAt(lanes[k]);
      if (k == 0 || r < best) {
        best = r;
        lane = static_cast<int>(k);
      }
    }
  }
  if (static_cast<size_t>(lane) < lanes.size()) lanes[static_cast<size_t>(lane)] = Tail{at, duration, width, speed};
  // The slot owns its comment, so the list may be replaced while it is on screen.
  active_.push_back(DanmakuSlot{std::make_shared<const Danmaku>(item), mode, lane, at, duration, width, font, speed});
  return &active_.back();
}

size_t DanmakuEngine::upperBound(int64_t t) const {
  return static_cast<size_t>(std::upper_bound(items_.begin(), items_.end(), t,
                                              [](int64_t v, const Danmaku& d) { return v < d.timeMs; }) -
                             items_.begin());
}

void DanmakuEngine::dropExpired() {
  std::erase_if(active_, [t = time_](const DanmakuSlot& s) { return s.start + s.duration <= t; });
}

void DanmakuEngine::seek(int64_t t) {
  positioned_ = true;
  time_ = t;
  active_.clear();
  // The slots placed early are gone, so their ids must not go on suppressing the comments at their
  // own times.
  pending_.clear();
  const size_t tracks = static_cast<size_t>(trackCount());
  for (auto& set : lanes_) set.assign(tracks, std::nullopt);
  // The window's start is exclusive, since a comment that old has expired by `t`.
  size_t i = upperBound(t - windowMs());
  for (; i < items_.size() && items_[i].timeMs <= t; ++i) place(items_[i], items_[i].timeMs, false);
  cursor_ = i;
  // Expiry waits until after the replay because fixed comments that end before `t` still have to
  // hold their lanes against later ones.
  dropExpired();
}

const std::vector<DanmakuSlot>& DanmakuEngine::advance(int64_t t) {
  if (!positioned_ || t < time_ || t - time_ > windowMs()) {
    seek(t);
    return active_;
  }
  for (; cursor_ < items_.size() && items_[cursor_].timeMs <= t; ++cursor_) {
    const Danmaku& d = items_[cursor_];
    if (!pending_.empty() && pending_.erase(d.id) > 0) continue;
    // At its own time, so a comment due between two frames is drawn where it has got to.
    place(d, d.timeMs, false);
  }
  time_ = t;
  dropExpired();
  return active_;
}

std::vector<int64_t> DanmakuEngine::windowIds() const {
  std::vector<int64_t> ids;
  const size_t end = upperBound(time_);
  for (size_t i = upperBound(time_ - windowMs()); i < end; ++i) ids.push_back(items_[i].id);
  return ids;
}

void DanmakuEngine::setItems(std::vector<Danmaku> items) {
  // Segments arrive sorted; sort only when they are not, through indices, so each comment
  // moves once instead of at every merge step.
  if (!std::is_sorted(items.begin(), items.end(), byTime)) {
    std::vector<uint32_t> order(items.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return byTime(items[a], items[b]) || (!byTime(items[b], items[a]) && a < b);
    });
    std::vector<Danmaku> sorted;
    sorted.reserve(items.size());
    for (uint32_t i : order) sorted.push_back(std::move(items[i]));
    items.swap(sorted);
  }
  if (!positioned_) {
    items_.swap(items);
    cursor_ = 0;
    return;
  }
  std::vector<int64_t> before = windowIds();
  items_.swap(items);
  const std::vector<int64_t> after = windowIds();
  std::sort(before.begin(), before.end());
  const bool same = before.size() == after.size() &&
                    std::all_of(after.begin(), after.end(),
                                [&](int64_t id) { return std::binary_search(before.begin(), before.end(), id); });
  // Slots and lanes stay, but comments added or removed before the window shift the indices, so
  // the cursor is found anew.
  if (same) cursor_ = upperBound(time_);
  else seek(time_);
}

DanmakuSlot DanmakuEngine::insertNow(const Danmaku& item) {
  if (!positioned_) seek(time_);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(upperBound(item.timeMs)), item);
  // If the cursor stayed put after an insertion before it, it would point at the last comment
  // already passed and handle it twice.
  if (time_ < item.timeMs) pending_.insert(item.id);
  else ++cursor_;  // it went in before the cursor
  return *place(item, time_, true);
}

double DanmakuEngine::leftOf(const DanmakuSlot& s) const {
  if (s.mode != 1) return (width_ - s.width) / 2;
  // A 200 px slot in a 1000 px view goes from 1000 at its start to -200 at its end.
  return width_ - s.speed * static_cast<double>(time_ - s.start);
}

double DanmakuEngine::topOf(const DanmakuSlot& s) const {
  // Bottom lanes count upwards from the end of the used area, not of the view: height 720, area
  // 0.5 and a 35 px line put the top of lane 0 at 325.
  if (s.mode == 4) return height_ * area_ - (s.lane + 1) * lineHeight();
  return s.lane * lineHeight();
}

std::optional<DanmakuSlot> DanmakuEngine::hitTest(double x, double y) const {
  const double line = lineHeight();
  for (auto it = active_.rbegin(); it != active_.rend(); ++it) {
    const double x0 = leftOf(*it), y0 = topOf(*it);
    if (x0 - 6 <= x && x <= x0 + it->width + 6 && y0 <= y && y <= y0 + line) return *it;
  }
  return std::nullopt;
}

void DanmakuEngine::remeasure() {
  widths_.clear();
  // Slots and lane tails hold widths of their own, so clearing the cache alone would leave them on
  // the old font.
  if (positioned_) seek(time_);
}

}  // namespace video

namespace engine {

std::vector<double> danmakuDensityLevels(const std::vector<int64_t>& counts) {
  const size_t n = counts.size();
  std::vector<double> out(n, 0.0);
  const auto at = [&](size_t i) { return static_cast<double>(std::max<int64_t>(0, counts[i])); };
  double top = 0;
  for (size_t i = 0; i < n; ++i) {
    // End buckets average over two: counts 2, 4, 0, 0 give means 3, 2, 1.33, 0 and levels 1, 0.67,
    // 0.44, 0.
    const size_t lo = i > 0 ? i - 1 : i, hi = i + 1 < n ? i + 1 : i;
    double sum = 0;
    for (size_t j = lo; j <= hi; ++j) sum += at(j);
    out[i] = sum / static_cast<double>(hi - lo + 1);
    top = std::max(top, out[i]);
  }
  if (!(top > 0)) return std::vector<double>(n, 0.0);
  for (double& v : out) v /= top;
  return out;
}

bool danmakuDensityWorthShowing(const std::vector<int64_t>& counts) {
  if (counts.size() < 6) return false;
  int64_t sum = 0;
  for (int64_t c : counts)
    if (c > 0) sum += c;
  return sum >= 10;
}

}  // namespace engine
