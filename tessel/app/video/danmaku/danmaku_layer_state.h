// The danmaku layer without its widget: keeps a DanmakuEngine in step with the player's
// reports and the danmaku controller, runs the comment clock between reports (holding it
// through small corrections, jumping on large ones), and paints the slots as outlined text
// from surfaces laid out once per comment and font. Cairo and Pango only, so it paints
// onto any surface; the widget feeds it layouts, reports and frame ticks.
#pragma once

#include <cairo.h>
#include <sigc++/signal.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/video/danmaku/engine.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace video {

class DanmakuController;
class KvVideoController;

// What the layer needs of one report of the player.
struct PlayerClockReport {
  int64_t positionMs = 0;
  bool playing = false, buffering = false, error = false, boosting = false;
  double speed = 1;

  static PlayerClockReport of(const KvVideoController& c);
};

// The outline of a comment's text.
struct DanmakuOutline {
  bool black = true;  // else white; α 0.72 either way
  double width = 1.5;
};

class DanmakuLayerState {
 public:
  // Monotonic milliseconds; the real stopwatch when empty. Tests step their own.
  using Stopwatch = std::function<int64_t()>;
  static constexpr int64_t kResyncMs = 1000;
  static constexpr int64_t kForceWithinMs = 5000;
  static constexpr size_t kCacheSlack = 48;

  explicit DanmakuLayerState(Stopwatch stopwatch = {});
  ~DanmakuLayerState();
  DanmakuLayerState(const DanmakuLayerState&) = delete;
  DanmakuLayerState& operator=(const DanmakuLayerState&) = delete;

  // Follows `danmaku` from the player's position in `at`. A different controller than the
  // one followed starts over: the screen clears and its comments are handed over again.
  void attach(std::shared_ptr<DanmakuController> danmaku, const PlayerClockReport& at);
  // Every report of the player.
  void onPlayer(const PlayerClockReport& r);
  // The danmaku controller changed (comments, settings, density).
  void onDanmaku();
  // The system fonts changed: every comment is laid out and measured again.
  void onFonts();
  // One frame while running.
  void onTick();
  // At every allocation: the engine takes the size, the base font and the settings.
  void layout(double width, double height);
  // The family comments are set in (the desktop's font); call onFonts after a change.
  void setFontFamily(const std::string& family) { family_ = family; }

  // The slots at the engine's time, the whole at the settings' opacity; the text surfaces
  // are made at the target's device scale.
  void paint(cairo_t* cr, double width);
  std::optional<Danmaku> hitTest(double x, double y) const;

  bool running() const { return running_; }
  int64_t shownMs() const { return shown_; }
  DanmakuEngine& engine() { return *engine_; }
  size_t cacheSize() const { return cache_.size(); }
  size_t cacheBytes() const;
  // Text laid out with Pango on every paint instead of taken from the cache (the bench's
  // comparison).
  void setUncached(bool on) { uncached_ = on; }
  // Every comment in one group at the opacity, as the settings describe it; the split into
  // lone comments and overlapping groups must paint the same bytes (the tests' reference).
  void setOneGroup(bool on) { oneGroup_ = on; }

  // Asks for a repaint.
  sigc::signal<void()> repaint;
  // The frame ticker should run (true) or stop.
  sigc::signal<void(bool)> ticking;

  static double baseFont(double height, double fontScale);
  static DanmakuOutline outlineOf(int64_t color, double font);

 private:
  struct Painted {
    std::shared_ptr<const Danmaku> item;
    double font = 0;
    int scale = 1;
    double width = 0, height = 0, pad = 0;  // logical px; the text box inside the padding
    cairo_surface_t* surface = nullptr;
    std::array<int, 4> ink{};  // the surface's pixels that are not transparent: x0, y0, x1, y1
    ~Painted();
  };

  int64_t now() const;
  int64_t estimate(int64_t clock) const;
  void advanceTo(int64_t t);
  void syncData();
  void setRunning(bool on);
  double measure(const std::string& text, double font);
  PangoLayout* layoutOf(const std::string& text, double font);
  const Painted& painted(const DanmakuSlot& slot, int scale);
  // A box in the target's user space, edges on whole pixels.
  struct Box {
    double x0, y0, x1, y1;
    bool meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    Box joined(const Box& o) const {
      return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
  };
  static int deviceScale(cairo_t* cr);
  std::pair<double, double> origin(cairo_t* cr, const Painted& p, double x, double lineTop) const;
  // Every pixel a cached slot's paint may touch.
  Box reach(cairo_t* cr, const DanmakuSlot& slot, double x, double lineTop);
  void drawText(cairo_t* cr, const DanmakuSlot& slot, double x, double y, double alpha = 1);

  Stopwatch stopwatch_;
  int64_t started_ = 0;
  std::unique_ptr<DanmakuEngine> engine_;
  std::shared_ptr<DanmakuController> danmaku_;
  std::string family_ = "Sans";
  PangoContext* pango_ = nullptr;
  std::unordered_map<int64_t, std::unique_ptr<Painted>> cache_;
  bool uncached_ = false, oneGroup_ = false;

  int64_t anchorPos_ = 0, anchorClock_ = 0, shown_ = 0;
  double rate_ = 1;
  bool running_ = false;
  int64_t seenRevision_ = -1, seenSent_ = 0;
  double width_ = 0, height_ = 0;
};

}  // namespace video
