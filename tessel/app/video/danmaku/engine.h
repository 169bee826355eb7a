// Where and when each bullet comment is on screen: a time-sorted comment list, a clock on
// the video timeline, three lane sets (scrolling, top, bottom) and the placed slots. It has
// no timer and draws nothing; the layer moves its clock and paints `active`.
//
// The layout is a function of the comments and the times given: a comment goes at its own
// time into the first lane free then, and a seek replays the preceding window into empty
// lanes, so seeking shows what playback from the window's start would show.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/video/danmaku/settings.h"

namespace video {

// One placed comment.
struct DanmakuSlot {
  std::shared_ptr<const Danmaku> item;
  int mode = 1;          // 1 scrolling, 5 top, 4 bottom
  int lane = 0;          // within the lane set of its mode
  int64_t start = 0;     // ms on the video clock: when it entered the screen
  int64_t duration = 0;  // ms on screen
  double width = 0;      // measured at `font`
  double font = 0;
  double speed = 0;      // px per ms; 0 for fixed slots

  bool operator==(const DanmakuSlot& o) const;
};

class DanmakuEngine {
 public:
  // (text, font size) → laid-out width of one line in logical pixels.
  using Measure = std::function<double(const std::string& text, double fontSize)>;
  struct Layout {
    double width = 0, height = 0, fontSize = 25, speed = 1, area = 1;
  };

  explicit DanmakuEngine(Measure measure);

  // Called at every layout; a change re-seeks at the engine time once positioned.
  void configure(const Layout& layout);
  // Rebuilds the layout for time `ms`.
  void seek(int64_t ms);
  // Moves the clock: places what became due, or re-seeks after a jump back or of more than
  // `windowMs`. The list stays valid until the next call that changes the engine.
  const std::vector<DanmakuSlot>& advance(int64_t ms);
  // Replaces the comment list (moved in when the caller can spare it); the layout stays
  // when the current window holds the same ids.
  void setItems(std::vector<Danmaku> items);
  // Places the viewer's new comment at once, forced into the lane that frees first when
  // none is free; it is not shown again when the clock reaches its own time.
  DanmakuSlot insertNow(const Danmaku& item);
  // The newest slot under a point in view coordinates.
  std::optional<DanmakuSlot> hitTest(double x, double y) const;
  // Forgets measured widths (system fonts changed).
  void remeasure();
  // A copy of the active slots, oldest first, for painting.
  std::vector<DanmakuSlot> active() const { return active_; }

  int trackCount() const;
  int64_t scrollDurationMs() const;
  int64_t windowMs() const;
  double lineHeight() const { return font_ * 1.4; }
  int64_t time() const { return time_; }

  // Geometry at the engine time: the left edge of a slot and the top of its line box.
  double leftOf(const DanmakuSlot& s) const;
  double topOf(const DanmakuSlot& s) const;

 private:
  // What a lane needs of the last slot placed in it.
  struct Tail {
    int64_t start = 0, duration = 0;
    double width = 0, speed = 0;
  };
  struct Width {
    double font = 0;
    size_t textHash = 0;
    double width = 0;
  };

  const DanmakuSlot* place(const Danmaku& item, int64_t at, bool forced);
  double widthOf(const Danmaku& d, double font);
  size_t upperBound(int64_t t) const;
  std::vector<int64_t> windowIds() const;
  void dropExpired();

  Measure measure_;
  double width_ = 0, height_ = 0, font_ = 25, speed_ = 1, area_ = 1;
  std::vector<Danmaku> items_;  // time ascending, then id
  size_t cursor_ = 0;        // first comment the clock has not reached
  int64_t time_ = 0;
  bool positioned_ = false;
  std::vector<DanmakuSlot> active_;               // placement order
  std::array<std::vector<std::optional<Tail>>, 3> lanes_;  // scrolling, top, bottom
  std::unordered_set<int64_t> pending_;           // placed early by insertNow
  std::unordered_map<int64_t, Width> widths_;     // by id, for the current base font
};

}  // namespace video

namespace engine {
// The density curve of a part: each bucket the mean of itself and its neighbours
// (negative counts as 0), scaled so the highest is 1.0; all zeros when nothing is positive.
std::vector<double> danmakuDensityLevels(const std::vector<int64_t>& counts);
// Worth a curve: at least 6 buckets holding at least 10 comments.
bool danmakuDensityWorthShowing(const std::vector<int64_t>& counts);
}  // namespace engine
